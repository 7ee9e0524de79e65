// The backup screen's two pages and the restore's wait window as they appear on a real (private) display, each
// saved as a PNG in <build>/ui-renderings for the eye.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "BackupTestSupport.h"
#include "app/AppPaths.h"
#include "platform/gtk/Display.h"
#include "platform/gtk/XvfbSession.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryControl.h"
#include "platform/win/MessageBox.h"
#include "scan/BackupSession.h"
#include "tools/DlgBackupRegistry.h"
#include "tools/DlgRegBackupShow.h"
#include "ui/ModalOverlay.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace {

class BackupDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    MX_REQUIRE_DISPLAY();
    mx::SetClock(&clock);
    enginetest::AddDataFolder(prefix);
    InitLanguageReader(mx::ProgramWinDir() + L"\\eng_kvt.ini");
    ASSERT_TRUE(main.Create(uitest::kEmptyPopup));
    main.MoveWindow(40, 30, 770, 593);
    app.m_pMainWnd = &main;
  }
  void TearDown() override {
    app.m_pMainWnd = nullptr;
    ResetLanguageReader();
    mx::SetClock(nullptr);
  }

  mx::FakeClock clock;
  mxtest::TestPrefix prefix{mxtest::Arch::Win64};
  win::CWinApp app{L"Backup display test"};
  uitest::TestFrame main;
};

// The outermost rows and columns of a window of the screen.
std::vector<unsigned> Edges(int x, int y, int width, int height) {
  std::vector<unsigned> edges;
  for (const RECT& line : {RECT{x, y, x + width, y + 1}, RECT{x, y + height - 1, x + width, y + height},
                           RECT{x, y, x + 1, y + height}, RECT{x + width - 1, y, x + width, y + height}}) {
    const auto px = mxtest::ScreenPixels(line.left, line.top, line.right - line.left, line.bottom - line.top);
    edges.insert(edges.end(), px.begin(), px.end());
  }
  return edges;
}

// The restore's wait window appears drawn, its text on its body, never blank; the dimming cover under it lies
// over the main window to its edges (full-restore-wait-display.png).
TEST_F(BackupDisplay, TheRestoresWaitWindowAppearsDrawnOverACoverToTheWindowsEdges) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "renderings come from the optimised build";
#endif
  ASSERT_EQ(mx::reg::FlushRegistry(), ERROR_SUCCESS);
  main.ShowWindow(SW_SHOW);
  ASSERT_TRUE(mxtest::SaveShownPng(main.m_hWnd, backuptest::RenderingPath("full-restore-before-display.png")));
  win::ScopedAnswers answers;  // the covers run their own loops
  for (int i = 0; i < 2; ++i) answers.answers.OnDialog(L"", [](HWND) -> std::optional<int> { return std::nullopt; });
  CDlgRegBackupShow backup(&main);
  RunModalWithOverlay(&main, &backup, IDD_REG_BACKUP_SHOW);
  ASSERT_EQ(backup.m_nOutcome, CDlgRegBackupShow::kDone);
  mxtest::RunUntil([] { return false; }, 500);  // the backup's cover goes
  GtkWidget* mainShown = gtkhost::Display::Get().WindowWidget(main.m_hWnd);
  ASSERT_NE(mainShown, nullptr);
  gint mainX = 0, mainY = 0;
  gdk_window_get_origin(gtk_widget_get_window(mainShown), &mainX, &mainY);

  // The editor runs until the window and the cover have been looked at, from the restore's own loop.
  mxtest::TempDir signals;
  backuptest::FakeEditor editor(backuptest::ShellWaitFor(signals.path() / "looked") + "; exit 0");
  CDlgRegBackupShow restore(&main);
  restore.m_bRestore = TRUE;
  restore.m_strFile = backup.m_strFile;
  struct Look {
    CDlgRegBackupShow* restore;
    std::filesystem::path looked;
    std::vector<unsigned> edgesBefore, first;
    int x, y, width = 0, height = 0;
    bool covered = false;
    int turns = 0;
  } look{&restore, signals.path() / "looked", Edges(mainX, mainY, 770, 593), {}, mainX, mainY};
  const guint watcher = g_timeout_add(
      10,
      [](gpointer data) -> gboolean {
        auto* l = static_cast<Look*>(data);
        GtkWidget* shown = l->restore->m_hWnd ? gtkhost::Display::Get().WindowWidget(l->restore->m_hWnd) : nullptr;
        if (!shown || !gtk_widget_get_mapped(shown)) return G_SOURCE_CONTINUE;
        if (l->first.empty()) {
          gint x = 0, y = 0;
          gdk_window_get_origin(gtk_widget_get_window(shown), &x, &y);
          l->width = gtk_widget_get_allocated_width(shown);
          l->height = gtk_widget_get_allocated_height(shown);
          auto now = mxtest::ScreenPixels(x, y, l->width, l->height);
          // A window mapped and not yet exposed shows one colour: not yet its own drawing.
          if (!std::all_of(now.begin(), now.end(), [&](unsigned p) { return p == now.front(); })) l->first = now;
          return G_SOURCE_CONTINUE;
        }
        const auto edges = Edges(l->x, l->y, 770, 593);
        size_t same = 0;
        for (size_t i = 0; i < edges.size() && i < l->edgesBefore.size(); ++i) same += edges[i] == l->edgesBefore[i];
        l->covered = same * 50 < edges.size();
        if (!l->covered && ++l->turns < 1000) return G_SOURCE_CONTINUE;
        mx::WriteFileAtomic(l->looked, "");
        return G_SOURCE_REMOVE;
      },
      &look);
  RunModalWithOverlay(&main, &restore, IDD_REG_BACKUP_SHOW);
  if (!std::filesystem::exists(look.looked)) g_source_remove(watcher);
  EXPECT_EQ(restore.m_nOutcome, CDlgRegBackupShow::kDone);
  ASSERT_FALSE(look.first.empty()) << "the wait window is seen";
  EXPECT_TRUE(mxtest::SavePixelsPng(look.first, look.width, look.height,
                                    backuptest::RenderingPath("full-restore-wait-display.png")));
  // Not blank: its body, under the title band, holds the text.
  std::map<unsigned, long> colours;
  long body = 0;
  for (int y = kWaitCaptionHeight + 2; y < look.height - 2; ++y)
    for (int x = 2; x < look.width - 2; ++x, ++body) ++colours[look.first[size_t(y) * look.width + x]];
  long most = 0;
  for (const auto& [colour, n] : colours) most = std::max(most, n);
  EXPECT_LT(most * 100, body * 99) << "the body is drawn when the window is first seen";
  EXPECT_TRUE(look.covered) << "the cover leaves the main window's edges as they were";
}

TEST_F(BackupDisplay, BothPages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // Presenting is too slow there to wait for; the optimised tree makes the pictures.
  GTEST_SKIP() << "renderings come from the optimised build";
#endif
  backuptest::RepairRun(clock, L"QzxOne", 26);
  backuptest::RepairRun(clock, L"QzxTwo", 26);
  const std::wstring folder = GetAppDataFolderPath();
  for (const wchar_t* name : {L"1765400000.reg", L"1765486400.reg"}) prefix.createFile(folder + L"\\" + name, "x");

  CDlgBackupRegistry screen;
  ASSERT_TRUE(screen.Create(&main, 752, 440));
  screen.CreatePages();
  screen.OnPartialBackups();
  screen.ShowWindow(SW_SHOW);
  main.ShowWindow(SW_SHOW);
  ASSERT_EQ(screen.m_dlgPartialBackups.m_listBackups.GetItemCount(), 2);
  const auto partial = backuptest::RenderingPath("backup-screen-partial-display.png");
  ASSERT_TRUE(mxtest::SaveShownPng(main.m_hWnd, partial));
  EXPECT_GT(std::filesystem::file_size(partial), 5000u);

  screen.OnFullBackups();
  ASSERT_EQ(screen.m_dlgFullBackups.m_listBackups.GetItemCount(), 2);
  const auto full = backuptest::RenderingPath("backup-screen-full-display.png");
  ASSERT_TRUE(mxtest::SaveShownPng(main.m_hWnd, full));
  EXPECT_GT(std::filesystem::file_size(full), 5000u);
}

}  // namespace
