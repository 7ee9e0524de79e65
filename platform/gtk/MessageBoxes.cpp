#include "platform/gtk/MessageBoxes.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Text.h"
#include "platform/gdi/LineBreaks.h"
#include "platform/gtk/Display.h"
#include "platform/gtk/MessageBoxIcon.h"
#include "platform/win/Message.h"
#include "platform/win/WinApp.h"
#include "platform/win/Wnd.h"
#include "platform/win/Window.h"

// After our headers: GLib defines TRUE and FALSE as macros.
#include <gtk/gtk.h>

namespace gtkhost {
namespace {

struct Button {
  std::string label;  // a GTK mnemonic label: an underscore of the text is doubled
  int id;
};

std::vector<Button> ButtonsOf(UINT type) {
  std::vector<Button> out;
  for (const auto& b : win::MessageBoxButtons(type)) {
    std::string label;
    for (char c : mx::WideToUtf8(b.text)) label += c == '_' ? std::string("__") : std::string(1, c);
    out.push_back({std::move(label), b.id});
  }
  return out;
}

// What the box answers when closed without a button: Cancel where there is one, else its only button. A box
// of other buttons (Yes and No; Abort, Retry and Ignore) cannot be closed so, as on Windows: 0. Closing it must
// not answer for the user, least of all Yes.
int CloseAnswer(UINT type) {
  const auto buttons = ButtonsOf(type);
  for (const auto& b : buttons)
    if (b.id == IDCANCEL) return IDCANCEL;
  return buttons.size() == 1 ? buttons[0].id : 0;
}

struct Pending {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  int answer = 0;
};

// hwnd's top-level window when it is shown, else the first shown window up its chain of owners.
HWND ShownTopOf(HWND hwnd) {
  for (HWND top = hwnd ? win::GetAncestor(hwnd, win::GA_ROOT) : nullptr; top;
       top = win::GetWindow(top, GW_OWNER)) {
    GtkWidget* widget = Display::Get().WindowWidget(top);
    if (widget && win::IsWindowVisible(top) && gtk_widget_get_mapped(widget)) return top;
  }
  return nullptr;
}

// The window a box shows over: the window in front of its owner's (a box of no window, or of a hidden one, as a
// worker's, takes the program's main window as its owner here, while it is shown). The window manager raises the
// box's parent with the box, so the parent is the frontmost window of the owner's stack: a dialog the owner hosts
// (the optimisation window over its dimming cover, the problems view over the main window) stays in sight above
// what it covers, under the box that asks about it. None leaves the box at the screen's centre, never at a corner.
GtkWindow* BoxParent(const win::Prompt& prompt) {
  HWND top = ShownTopOf(prompt.owner);
  if (!top) {
    win::CWnd* main = win::AfxGetMainWnd();
    top = ShownTopOf(main ? main->GetSafeHwnd() : nullptr);
  }
  GtkWidget* front = top ? Display::Get().FrontWindow(top) : nullptr;
  return front ? GTK_WINDOW(front) : nullptr;
}

// The GTK kind of message of the box's icon, for the desktop's assistive tools.
GtkMessageType MessageTypeOf(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONERROR: return GTK_MESSAGE_ERROR;
    case MB_ICONWARNING: return GTK_MESSAGE_WARNING;
    case MB_ICONINFORMATION: return GTK_MESSAGE_INFO;
    case MB_ICONQUESTION: return GTK_MESSAGE_QUESTION;
    default: return GTK_MESSAGE_OTHER;
  }
}

// The icon the box's type asks for, beside its text at the top as Windows places it.
void AddIcon(GtkWidget* dialog, UINT type) {
  cairo_surface_t* drawn = DrawMessageBoxIcon(type, 32);
  if (!drawn) return;
  GtkWidget* icon = gtk_image_new_from_surface(drawn);
  cairo_surface_destroy(drawn);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  gtk_widget_set_name(icon, "mx-box-icon");
  GtkWidget* beside = gtk_widget_get_parent(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog)));
  gtk_box_pack_start(GTK_BOX(beside), icon, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(beside), icon, 0);
  gtk_widget_show(icon);
}

// On the GTK thread: shows the box; the "response" handler below answers pending once a button is chosen.
void Show(const win::Prompt& prompt, std::shared_ptr<Pending> pending) {
  Display::Get().ShowWaitingWindow(prompt.owner);
  GtkWindow* parent = BoxParent(prompt);
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, MessageTypeOf(prompt.type), GTK_BUTTONS_NONE,
                                             "%s", mx::WideToUtf8(gdi::JoinPhrases(prompt.text)).c_str());
  AddIcon(dialog, prompt.type);
  // Japanese breaks where a phrase ends, as the program's own text does, and inside one only when it alone is
  // wider than the box.
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
  GList* labels = gtk_container_get_children(GTK_CONTAINER(area));
  for (GList* l = labels; l; l = l->next)
    if (GTK_IS_LABEL(l->data)) gtk_label_set_line_wrap_mode(GTK_LABEL(l->data), PANGO_WRAP_WORD_CHAR);
  g_list_free(labels);
  const std::string caption = mx::WideToUtf8(prompt.caption);
  gtk_window_set_title(GTK_WINDOW(dialog), caption.c_str());
  // A message box is moved and closed (where it can be closed at all), never minimised, maximised or resized:
  // it is answered, and a box minimised away would leave the program waiting on a question no one sees. The
  // window manager is told so; as some managers put a minimise button on every window they frame whatever they
  // are told, the box draws its own title bar, its caption and a close button alone.
  const int closeAnswer = CloseAnswer(prompt.type);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(bar), caption.c_str());
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), closeAnswer != 0);
  gtk_widget_show(bar);
  gtk_window_set_titlebar(GTK_WINDOW(dialog), bar);
  g_signal_connect(dialog, "realize", G_CALLBACK(+[](GtkWidget* box, gpointer closable) {
    gdk_window_set_functions(gtk_widget_get_window(box),
                             GdkWMFunction(GDK_FUNC_MOVE | (closable ? GDK_FUNC_CLOSE : 0)));
  }), GINT_TO_POINTER(closeAnswer != 0));
  // The dialog's own handling destroys a box closed by the window manager or Esc; one that cannot be closed
  // stays.
  if (closeAnswer == 0) g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
  for (const auto& b : ButtonsOf(prompt.type)) gtk_dialog_add_button(GTK_DIALOG(dialog), b.label.c_str(), b.id);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), win::DefaultButton(prompt.type));
  // Centred by GTK by the size the box has when it maps, its text laid out: the window manager's own placement
  // goes by the size the box had before, and a box that grows afterwards is centred again.
  gtk_window_set_position(GTK_WINDOW(dialog), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  g_signal_connect(dialog, "size-allocate", G_CALLBACK(+[](GtkWidget* box, GdkRectangle* size, gpointer) {
    auto* last = static_cast<GdkRectangle*>(g_object_get_data(G_OBJECT(box), "mx-box-size"));
    const bool grew = last && (last->width != size->width || last->height != size->height);
    g_object_set_data_full(G_OBJECT(box), "mx-box-size", g_memdup2(size, sizeof *size), g_free);
    if (!grew || !gtk_widget_get_mapped(box)) return;
    GdkRectangle over{};
    GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(box));
    if (parent && gtk_widget_get_mapped(GTK_WIDGET(parent))) {
      gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(parent)), &over);
    } else if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(gtk_widget_get_display(box),
                                                                       gtk_widget_get_window(box))) {
      gdk_monitor_get_geometry(monitor, &over);
    } else {
      return;
    }
    gtk_window_move(GTK_WINDOW(box), over.x + (over.width - size->width) / 2,
                    over.y + (over.height - size->height) / 2);
  }), nullptr);
  // The box takes the keys as it appears, so Enter, Esc and the arrows answer it at once.
  g_signal_connect(dialog, "map-event", G_CALLBACK(+[](GtkWidget* box, GdkEvent*, gpointer) -> gboolean {
    gtk_window_present_with_time(GTK_WINDOW(box), gtk_get_current_event_time());
    return FALSE;
  }), nullptr);
  struct Ctx {
    std::shared_ptr<Pending> pending;
    int closeAnswer;
    GtkWidget* parent;  // the window the box showed over, cleared when it goes first
  };
  auto* ctx = new Ctx{std::move(pending), closeAnswer, parent ? GTK_WIDGET(parent) : nullptr};
  if (ctx->parent) g_object_add_weak_pointer(G_OBJECT(ctx->parent), reinterpret_cast<gpointer*>(&ctx->parent));
  g_signal_connect_data(
      dialog, "response",
      G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* c = static_cast<Ctx*>(data);
        {
          std::lock_guard lock(c->pending->m);
          if (c->pending->done) return;
          if (response <= 0 && c->closeAnswer == 0) return;  // Esc or the window manager's close: stays open
          c->pending->answer = response > 0 ? response : c->closeAnswer;
          c->pending->done = true;
          c->pending->cv.notify_all();
        }
        GtkWidget* parent = c->parent;
        gtk_widget_destroy(GTK_WIDGET(d));  // c goes with the box's handlers
        // The keys go back to the window the box came from, as the box itself had them.
        Display::Get().GiveBackKeys(parent);
      }),
      ctx,
      [](gpointer data, GClosure*) {
        auto* c = static_cast<Ctx*>(data);
        if (c->parent) g_object_remove_weak_pointer(G_OBJECT(c->parent), reinterpret_cast<gpointer*>(&c->parent));
        delete c;
      },
      GConnectFlags(0));
  gtk_widget_show_all(dialog);
  // The button that has the focus shows it from the start, as the box is answered by the keyboard as often as
  // by the mouse. Set after showing: GTK's show takes the mark's visibility from the parent window, whose
  // keyboard use GTK never sees (the program draws its own windows' controls).
  gtk_window_set_focus_visible(GTK_WINDOW(dialog), TRUE);
}

DWORD g_gtkThread = 0;

}  // namespace

std::optional<int> DisplayAnswers::Answer(const win::Prompt& prompt) {
  if (prompt.kind != win::PromptKind::MessageBox) return std::nullopt;
  auto pending = std::make_shared<Pending>();
  if (win::GetCurrentThreadId() == g_gtkThread) {
    Show(prompt, pending);
    // A modal loop of its own: the thread's messages keep flowing, as under a message box.
    while (true) {
      {
        std::lock_guard lock(pending->m);
        if (pending->done) break;
      }
      g_main_context_iteration(nullptr, TRUE);
    }
    return pending->answer;
  }
  struct Job {
    win::Prompt prompt;
    std::shared_ptr<Pending> pending;
  };
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        Show(job->prompt, job->pending);
        return G_SOURCE_REMOVE;
      },
      new Job{prompt, pending}, [](gpointer data) { delete static_cast<Job*>(data); });
  std::unique_lock lock(pending->m);
  pending->cv.wait(lock, [&] { return pending->done; });
  return pending->answer;
}

void UseDisplayAnswers() {
  static DisplayAnswers answers;
  g_gtkThread = win::GetCurrentThreadId();
  win::SetAnswerProvider(&answers);
}

}  // namespace gtkhost
