#include "app/ZUNApp.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <mutex>

#include "app/AppLog.h"
#include "app/AppPaths.h"
#include "app/AppSettings.h"
#include "app/CategoryTexts.h"
#include "app/ExclusionLists.h"
#include "app/KeyFilter.h"
#include "app/LanguageTable.h"
#include "app/MessageBoxTexts.h"
#include "app/LocalizedStrings.h"
#include "platform/registry/RegistryKey.h"
#include "app/SystemUtils.h"
#include "platform/fs/DosDevices.h"
#include "platform/base/Text.h"
#include "platform/gdi/Gdi.h"
#include "platform/shell/ShellExecute.h"
#include "platform/shell/SpecialFolders.h"
#include "platform/system/StartTrace.h"
#include "platform/system/Module.h"
#include "platform/win/Message.h"
#include "platform/win/Instance.h"
#include "platform/win/RegisteredMessage.h"
#include "platform/win/Sync.h"
#include "platform/win/Window.h"
#include "platform/win/Wnd.h"

namespace {

std::atomic<CZUNApp*> g_app{nullptr};

std::mutex g_hooksLock;
ScanManagerHooks g_hooks;

ScanManagerHooks Hooks() {
  std::lock_guard<std::mutex> guard(g_hooksLock);
  return g_hooks;
}

// The machine's product key holds the few values other processes and the installer leave for us. It is
// only ever read here, so a standard user, who may not open it for writing, sees them too.
bool MachineValueExists(const wchar_t* valueName) {
  CRegistryKey key(HKEY_LOCAL_MACHINE);
  key.m_access = KEY_READ;
  if (!key.Open(HKEY_LOCAL_MACHINE, FALSE, kProductKey)) return false;
  DWORD type = 0, cb = 0;
  return win::RegQueryValueEx(key.Handle(), valueName, nullptr, &type, nullptr, &cb) == ERROR_SUCCESS;
}

std::wstring FirstArgument() {
  const auto& args = win::CommandLineArgs();
  return args.size() > 1 ? args[1] : std::wstring();
}

bool HasArguments() { return win::CommandLineArgs().size() > 1; }

// A wait a start makes before it goes to work. The tests start the real program with MX_NO_START_WAIT set:
// they check what it does, and the waits' lengths are checked on the fake clock instead. The wait lasts ms
// from its start: the time the preparation took is part of it.
void StartUpWait(DWORD ms, const std::function<void()>& prepare = {}) {
  const ULONGLONG begin = win::GetTickCount64();
  if (prepare) prepare();
  if (const char* skip = std::getenv("MX_NO_START_WAIT"); skip && *skip) return;
  const ULONGLONG spent = win::GetTickCount64() - begin;
  if (spent < ms) win::Sleep(static_cast<DWORD>(ms - spent));
}

struct FontSpec {
  int height;
  int weight;
};

}  // namespace

void SetScanManagerHooks(ScanManagerHooks hooks) {
  std::lock_guard<std::mutex> guard(g_hooksLock);
  g_hooks = std::move(hooks);
}

AppFonts::~AppFonts() {
  for (HFONT& font : m_fonts)
    if (font) win::DeleteObject(font);
}

void AppFonts::Set(int index, HFONT font) {
  if (index < 0 || index >= 14) {
    if (font) win::DeleteObject(font);
    return;
  }
  if (m_fonts[index]) win::DeleteObject(m_fonts[index]);
  m_fonts[index] = font;
}

CZUNApp* AfxGetZunApp() { return g_app.load(); }

void BuildLanguageFilePath(std::wstring& out, CZUNApp* app) {
  wchar_t module[MAX_PATH + 1] = {};
  win::GetModuleFileName(nullptr, module, MAX_PATH + 1);
  std::wstring folder = module;
  const size_t slash = folder.rfind(L'\\');
  folder = slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
  out = folder + LanguageTable[GetLangID()].iniFile;
  if (app) app->m_strLangIniPath = out;
}

void DeleteScanManager(CScanManager* manager) {
  if (manager == nullptr) return;
  const ScanManagerHooks hooks = Hooks();
  // A worker still running holds the manager: stop it and wait before the manager goes.
  if (hooks.stopWorkersAndWait) hooks.stopWorkersAndWait(manager);
  if (hooks.destroy) hooks.destroy(manager);
}

BOOL OpenHelpFile() {
  wchar_t module[MAX_PATH + 1] = {};
  win::GetModuleFileName(nullptr, module, MAX_PATH + 1);
  std::wstring path = module;
  path = path.substr(0, path.rfind(L'\\') + 1) + L"tarvmend.chm";
  return win::ShellExecute(nullptr, L"Open", path.c_str(), L"", L"", SW_SHOWMAXIMIZED) > 32;
}

UINT PostMainUIContinueMessage() {
  static const UINT id = win::RegisterWindowMessage(L"PostMainUI Continue {974AD229-53B2-4d82-9105-26A10710D1EF}");
  return id;
}

UINT ShowChildScreenMessage() {
  static const UINT id = win::RegisterWindowMessage(L"WM_SHOW_CHILD_HTM_DLG {974AD229-53B2-4d82-9105-26A10710D1EF}");
  return id;
}

CZUNApp::CZUNApp() {
  std::wstring fonts;
  if (GetShellFolderPath(fonts, CSIDL_FONTS)) {
    AppendPath(fonts, L"segoeui.ttf");
    m_bSegoeUIAvailable = FileExists(fonts);
  }
  BuildLanguageFilePath(m_strLangIniPath, this);
  g_app.store(this);
}

CZUNApp::~CZUNApp() {
  CZUNApp* self = this;
  g_app.compare_exchange_strong(self, nullptr);
  m_pMainWnd = nullptr;
  m_pMainDlg = nullptr;
  m_bareMainWnd.reset();
  if (m_hMutex) win::CloseHandle(m_hMutex);
}

UINT CZUNApp::GetProfileInt(const std::wstring& section, const std::wstring& entry, int defaultValue) {
  std::wstring path = kProductKey;
  if (!section.empty()) AppendPath(path, section);
  CRegistryKey key(HKEY_CURRENT_USER);
  key.m_access = KEY_READ;
  if (!key.Open(HKEY_CURRENT_USER, FALSE, path)) return static_cast<UINT>(defaultValue);
  DWORD type = 0, value = 0, cb = sizeof value;
  if (win::RegQueryValueEx(key.Handle(), entry.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &cb) !=
          ERROR_SUCCESS ||
      type != REG_DWORD)
    return static_cast<UINT>(defaultValue);
  return value;
}

BOOL CZUNApp::WriteProfileInt(const std::wstring& section, const std::wstring& entry, int value) {
  std::wstring path = kProductKey;
  if (!section.empty()) AppendPath(path, section);
  CRegistryKey key(HKEY_CURRENT_USER);
  key.m_access = KEY_WRITE;
  if (!key.Open(HKEY_CURRENT_USER, TRUE, path)) return FALSE;
  return key.WriteDWORD(static_cast<DWORD>(value), entry);
}

void CZUNApp::CreateAppFonts() {
  static constexpr int kOrder[] = {1, 2, 0, 3, 4, 9, 8, 7, 10, 11, 12, 13, 6, 5};
  const bool segoe = m_bSegoeUIAvailable;
  const std::wstring face = segoe ? std::wstring(L"segoe UI") : GetLocalizedString(L"IDS_FONT_DIALOG_HEADINGS_XP");
  const int lang = m_nLangID >= 0 && m_nLangID < kLanguageCount ? m_nLangID : 0;
  const FontSpec kSpecs[14] = {
      {segoe ? -19 : -17, segoe ? 700 : 600},
      {-17, 600},
      {-14, 600},
      {-23, segoe ? 700 : 600},
      {-14, 400},
      {lang == Language::English ? -14 : -13,
       (lang == Language::Italian || lang == Language::Spanish || lang == Language::Russian) ? 500 : 700},
      {-11, 400},
      {-10, 400},
      {-11, 400},
      {-12, 400},
      {-10, 700},
      {-13, 400},
      {-13, 700},
      {-9, 400},
  };
  for (int index : kOrder) {
    LOGFONTW lf{};
    lf.lfCharSet = LanguageTable[lang].charset;
    lf.lfQuality = 5;  // ClearType
    face.copy(lf.lfFaceName, std::min<size_t>(face.size(), LF_FACESIZE - 1));
    lf.lfHeight = kSpecs[index].height;
    lf.lfWeight = kSpecs[index].weight;
    m_fonts.Set(index, win::CreateFontIndirect(&lf));
  }
}

bool CZUNApp::ForwardToFirstInstance() {
  const std::wstring title = GetLocalizedString(L"AFX_IDS_APP_TITLE", kResourceSection);
  HWND hwnd = win::FindWindow(L"#32770", title.c_str());
  if (!win::IsWindow(hwnd)) return false;
  const CommandWord word = ClassifyCommandWord(NormalizeCommandWord(FirstArgument()));
  if (word == CommandWord::Scan) return win::PostMessage(hwnd, WM_START_SCHEDULED_SCAN, 0, 0) != FALSE;
  if (word == CommandWord::AskUser)
    return MachineValueExists(L"ASKEDUSER") || win::PostMessage(hwnd, WM_ASK_DLL_FIXED, 0, 0) != FALSE;
  if (!win::PostMessage(hwnd, WM_BRING_TO_FRONT, 0, 0)) return false;
  win::ShowWindow(hwnd, SW_SHOWNORMAL);
  win::SetForegroundWindow(win::GetLastActivePopup(hwnd));
  return true;
}

bool CZUNApp::BecomeFirstInstanceOrForward() {
  // Without a title any untitled dialog of any program would match: that is no first instance of ours.
  const bool canFind = !GetLocalizedString(L"AFX_IDS_APP_TITLE", kResourceSection).empty();
  const DWORD start = win::GetTickCount();
  for (;;) {
    win::SetLastError(0);
    m_hMutex = win::CreateMutex(nullptr, TRUE, m_strMutexName.c_str());
    const DWORD error = win::GetLastError();
    // The handle stays open for the life of the process: it keeps the name alive while we run.
    if (m_hMutex) win::ReleaseMutex(m_hMutex);
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return true;
    m_bOtherInstanceFound = TRUE;
    // A second start holds the name only while it looks: the start after an ending instance must be able to
    // tell that it has gone.
    if (m_hMutex) win::CloseHandle(m_hMutex);
    m_hMutex = nullptr;
    if (!canFind) {
      m_bRequestNotTaken = TRUE;
      return false;
    }
    // The request goes to an instance that acts on it. One on its way out refuses it, and one just starting
    // has no window yet: this start tries again until the one running takes it or this start runs instead.
    if (ForwardToFirstInstance()) return false;
    if (win::GetTickCount() - start >= kForwardLimitMs) {
      m_bRequestNotTaken = TRUE;
      return false;
    }
    win::Sleep(kForwardRetryMs);
  }
}

BOOL CZUNApp::ApplyCommandWord() {
  const CommandWord word = ClassifyCommandWord(m_strCommandWord);
  if (word == CommandWord::AskUser && MachineValueExists(L"ASKEDUSER")) return FALSE;  // asked already
  if (word == CommandWord::Rem) {
    if (StartWhenWinBoots == 0) return FALSE;  // the logon start is switched off
    StartUpWait(64283);
  }
  bool dllFileNamed = false;
  if (word == CommandWord::DllFile) {
    CRegistryKey key(HKEY_LOCAL_MACHINE);
    key.m_access = KEY_READ;
    std::wstring name;
    dllFileNamed = key.Open(HKEY_LOCAL_MACHINE, FALSE, kProductKey) && key.ReadString(L"DLLFILENAME", name) &&
                   !mx::Trim(name).empty();
  }
  StartAs(StartModeFor(m_strCommandWord, IsUserAdmin() != FALSE, dllFileNamed));
  return TRUE;
}

void CZUNApp::StartAs(StartMode mode) {
  m_startMode = mode;
  m_run.BeginStart(mode);
}

BOOL CZUNApp::InitInstance() {
  mx::MarkStartMoment("wait-begin");
  StartUpWait(HasArguments() ? 4096 : 1024, [this] { PrepareDuringStartUpWait(); });
  mx::MarkStartMoment("wait-end");
  CWinApp::InitInstance();
  BuildLanguageFilePath(m_strLangIniPath, this);
  ApplyLanguageLocale(GetLangID());
  ApplyMessageBoxTexts();
  m_nLangID = GetLangID();
  if (HasArguments()) StartUpWait(2048);

  if (!BecomeFirstInstanceOrForward()) return FALSE;
  m_bOtherInstanceFound = FALSE;
  win::Sleep(0);

  // What Windows lists at boot: the hives of this prefix and their files.
  mx::PublishHiveList();
  LoadSettings();
  ++NumTimesKVTRunned;
  CreateAppFonts();
  LoadCategoryStrings();
  LoadExclusionList();
  LoadTemporaryList(this);
  if (const ScanManagerHooks hooks = Hooks(); hooks.create) m_pScanManager = hooks.create();
  AddProgramFirewallRule();

  m_strCommandWord = NormalizeCommandWord(FirstArgument());
  if (!ApplyCommandWord()) return FALSE;

  mx::MarkStartMoment("init-end");
  return CreateMainWindow();
}

BOOL CZUNApp::CreateMainWindow() {
  m_bareMainWnd = std::make_unique<win::CWnd>();
  if (!m_bareMainWnd->CreateEx(0, L"#32770", GetLocalizedString(L"AFX_IDS_APP_TITLE").c_str(),
                               WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 770, 593, nullptr, nullptr))
    return FALSE;
  m_pMainWnd = m_bareMainWnd.get();
  return TRUE;
}

BOOL CZUNApp::PreTranslateMessage(MSG* msg) {
  if (msg && ShouldSwallowMessage(*msg, MachineKeyboardState())) return TRUE;
  return CWinApp::PreTranslateMessage(msg);
}

BOOL CZUNApp::OnCmdMsg(UINT id) {
  if (id < ID_HELP_INDEX || id > ID_HELP) return CWinApp::OnCmdMsg(id);
  OpenHelpFile();
  return TRUE;
}

int CZUNApp::ExitInstance() {
  // An instance on its way out takes no more requests: a second start then waits for it to go and runs itself.
  win::StopInstanceChannel();
  if (!m_bOtherInstanceFound) {
    const ScanManagerHooks hooks = Hooks();
    if (m_pScanManager && hooks.saveProblems) hooks.saveProblems(m_pScanManager);
    if (m_pScanManager) {
      DeleteScanManager(m_pScanManager);
      m_pScanManager = nullptr;
    }
    SaveExclusionList();
    SaveTemporaryList();
  }
  return CWinApp::ExitInstance();
}
