/*
 * Builds the dialogs of the Dialogs interface with GTK. task_dialog makes a GtkTaskDialog on the
 * stack, and its run() builds the widgets, tells the handler kDialogConstructed and then kCreated,
 * and spins a nested GMainLoop until close() quits it. Button responses, the timer and the marquee
 * all reach the object through static GLib callbacks that receive `this` as user data. run()
 * removes both timeout sources and destroys the dialog before returning, so no callback outlives
 * the object. message_box and choose_file block in gtk_dialog_run instead, and choose_file reopens
 * its chooser after an empty choice or a refused replacement.
 */
#include "tarvo/windows/ui/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <exception>
#include <memory>

#include "base/file_path.h"
#include "base/logging.h"
#include "base/string_util.h"
#include "tarvo/windows/ui/glib_ptr.h"
#include "tarvo/windows/ui/layout.h"
#include "tarvo/windows/ui/window.h"

namespace ui {
namespace {

// How often kTimer arrives, and the marquee's default step interval.
constexpr guint kTimerIntervalMs = 200;
// Used when set_progress_marquee gets an interval of 0 or less.
constexpr guint kMarqueeIntervalMs = 30;

// Pixels of the main instruction's and the content's icon.
constexpr int kIconSize = 48;

// Theme icon names for the stock icons; kNone and kApplication give null, and make_icon handles
// kApplication separately.
const char* icon_name(TaskDialogIcon icon) {
  switch (icon) {
    case TaskDialogIcon::kError:
      return "dialog-error";
    case TaskDialogIcon::kWarning:
      return "dialog-warning";
    case TaskDialogIcon::kInformation:
      return "dialog-information";
    default:
      return nullptr;
  }
}

// Returns a new image widget, or null when there is no icon to show. The image takes its own
// reference to the pixbuf, so the owner here may drop its reference on return.
GtkWidget* make_icon(TaskDialogIcon icon) {
  if (icon == TaskDialogIcon::kApplication) {
    GObjectPtr<GdkPixbuf> pixbuf = application_icon(kIconSize);
    return pixbuf ? gtk_image_new_from_pixbuf(pixbuf.get()) : nullptr;
  }
  const char* name = icon_name(icon);
  return name ? gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DIALOG) : nullptr;
}

// One task dialog while it is open: the GTK dialog and the host that its
// handler talks to.
class GtkTaskDialog final : public TaskDialogHost {
 public:
  // Only a reference to the configuration is kept, so it must outlive run(); task_dialog keeps it
  // alive for the whole call.
  explicit GtkTaskDialog(const TaskDialogConfig& config) : config_(config) {}
  GtkTaskDialog(const GtkTaskDialog&) = delete;
  GtkTaskDialog& operator=(const GtkTaskDialog&) = delete;

  // kDialogConstructed comes before the window is shown, so the handler can set texts and progress
  // first. kCreated comes after the timer starts, so the handler sees a live window.
  int run() {
    build();
    notify(TaskDialogNotification::kDialogConstructed, 0);
    gtk_widget_show_all(dialog_);
    if (config_.flags & kCallbackTimer) {
      timer_reset_ = g_get_monotonic_time();
      timer_source_ = g_timeout_add(kTimerIntervalMs, &GtkTaskDialog::on_timer, this);
    }
    notify(TaskDialogNotification::kCreated, 0);
    // A handler that closed the dialog during kCreated found no loop to quit, so the loop is
    // skipped here.
    if (!closed_) {
      loop_ = g_main_loop_new(nullptr, FALSE);
      g_main_loop_run(loop_);
      g_main_loop_unref(loop_);
      loop_ = nullptr;
    }
    // Sources are removed before kDestroyed and the widget's destruction, so no tick reaches a
    // dead widget or this object.
    stop_source(&timer_source_);
    stop_source(&pulse_source_);
    notify(TaskDialogNotification::kDestroyed, 0);
    gtk_widget_destroy(dialog_);
    dialog_ = nullptr;
    // result_ is the id that close() recorded; the loop only ends through close().
    return result_;
  }

  // The range is not checked here; progress_fraction gives 0 for an empty or reversed range.
  void set_progress_range(int low, int high) override {
    low_ = low;
    high_ = high;
    update_progress();
  }

  void set_progress_position(int position) override {
    position_ = position;
    // While the marquee pulses the fraction is not touched; the stored position is shown when the
    // marquee stops.
    if (!pulse_source_) update_progress();
  }

  void set_progress_marquee(bool start, int interval_ms) override {
    stop_source(&pulse_source_);
    // Without a progress bar (kShowProgressBar unset) the call only stops any earlier pulse.
    if (!progress_) return;
    if (start) {
      // For example, an interval of 0 or -5 pulses every 30 ms and an interval of 100 every 100
      // ms.
      guint interval = interval_ms > 0 ? static_cast<guint>(interval_ms) : kMarqueeIntervalMs;
      pulse_source_ = g_timeout_add(interval, &GtkTaskDialog::on_pulse, this);
    } else {
      update_progress();
    }
  }

  void set_element_text(TaskDialogElement element, const std::string& text) override {
    // Invalid bytes are replaced, since GTK labels need valid UTF-8.
    std::string valid = base::to_valid_utf8(text);
    if (element == TaskDialogElement::kContent) {
      gtk_label_set_text(GTK_LABEL(content_), valid.c_str());
      // Setting an empty content text hides its label so it leaves no blank gap; the instruction
      // label stays visible even when empty.
      gtk_widget_set_visible(content_, !valid.empty());
    } else if (element == TaskDialogElement::kMainInstruction) {
      gtk_label_set_text(GTK_LABEL(instruction_), valid.c_str());
    }
  }

  void click_button(int id) override {
    // Clicks after the dialog closed are ignored, including clicks the handler sends itself while
    // it is running.
    if (closed_) return;
    // The handler decides: kResultOk closes with this id, and any other answer, including a failed
    // handler's kResultFalse, keeps the dialog open.
    if (notify(TaskDialogNotification::kButtonClicked, id) == kResultOk) close(id);
  }

  // Null before build() and after run() returns.
  GtkWindow* window() override { return GTK_WINDOW(dialog_); }

 private:
  void build() {
    dialog_ = gtk_dialog_new();
    gtk_widget_set_name(dialog_, "task-dialog");
    // Each text from the configuration is made valid UTF-8 before it reaches GTK.
    gtk_window_set_title(GTK_WINDOW(dialog_), base::to_valid_utf8(config_.window_title).c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);
    if (config_.parent) {
      gtk_window_set_transient_for(GTK_WINDOW(dialog_), config_.parent);
      gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
      gtk_window_set_position(GTK_WINDOW(dialog_), GTK_WIN_POS_CENTER);
    }
    // gtk_window_set_icon keeps its own reference, so the pixbuf owner can let go at the end of
    // the if.
    if (GObjectPtr<GdkPixbuf> window_icon = application_icon(kIconSize))
      gtk_window_set_icon(GTK_WINDOW(dialog_), window_icon.get());

    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    gtk_box_pack_start(GTK_BOX(area), row, TRUE, TRUE, 0);

    // kUseMainIcon takes precedence over main_icon.
    TaskDialogIcon icon = (config_.flags & kUseMainIcon) ? TaskDialogIcon::kApplication : config_.main_icon;
    if (GtkWidget* image = make_icon(icon)) {
      gtk_widget_set_valign(image, GTK_ALIGN_START);
      gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
    }

    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_box_pack_start(GTK_BOX(row), texts, TRUE, TRUE, 0);

    instruction_ = gtk_label_new(base::to_valid_utf8(config_.main_instruction).c_str());
    gtk_widget_set_name(instruction_, "main-instruction");
    // The instruction is set bold and 1.2 times larger. The label keeps its own reference to the
    // attribute list, so this one is dropped right after.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_attr_list_insert(attributes, pango_attr_scale_new(1.2));
    gtk_label_set_attributes(GTK_LABEL(instruction_), attributes);
    pango_attr_list_unref(attributes);
    setup_label(instruction_);
    gtk_box_pack_start(GTK_BOX(texts), instruction_, FALSE, FALSE, 0);

    content_ = gtk_label_new(nullptr);
    gtk_widget_set_name(content_, "content");
    setup_label(content_);
    gtk_box_pack_start(GTK_BOX(texts), content_, FALSE, FALSE, 0);

    if (config_.flags & kShowProgressBar) {
      progress_ = gtk_progress_bar_new();
      gtk_widget_set_name(progress_, "progress");
      // Each pulse moves the marquee block by 5% of the bar.
      gtk_progress_bar_set_pulse_step(GTK_PROGRESS_BAR(progress_), 0.05);
      gtk_box_pack_start(GTK_BOX(texts), progress_, FALSE, FALSE, 4);
    }

    // For example, a width of 225 dialog units with a 6-pixel base character gives 225 * 6 / 4 =
    // 337.5, so the text column is 338 pixels wide. A height of -1 keeps the column's natural
    // height.
    if (config_.width > 0) {
      BaseUnits base = dialog_base_units(dialog_);
      Size size = dialog_units_to_pixels({config_.width, 0}, base.x, base.y);
      gtk_widget_set_size_request(texts, size.width, -1);
    }

    // The configuration's own buttons come first in list order, then OK, Yes, No and Cancel. Each
    // button's response is its id, which on_response passes to click_button.
    for (const TaskDialogButton& button : config_.buttons)
      gtk_dialog_add_button(GTK_DIALOG(dialog_), base::to_valid_utf8(button.text).c_str(), button.id);
    if (config_.common_buttons & kOkButton) gtk_dialog_add_button(GTK_DIALOG(dialog_), "_OK", kIdOk);
    if (config_.common_buttons & kYesButton) gtk_dialog_add_button(GTK_DIALOG(dialog_), "_Yes", kIdYes);
    if (config_.common_buttons & kNoButton) gtk_dialog_add_button(GTK_DIALOG(dialog_), "_No", kIdNo);
    if (config_.common_buttons & kCancelButton)
      gtk_dialog_add_button(GTK_DIALOG(dialog_), "_Cancel", kIdCancel);

    // Going through set_element_text gives the initial content the same UTF-8 repair and
    // empty-hides handling as later changes.
    set_element_text(TaskDialogElement::kContent, config_.content);
    update_progress();

    // `this` is the signal data; it stays valid because run() destroys the dialog before the
    // object goes away.
    g_signal_connect(dialog_, "response", G_CALLBACK(&GtkTaskDialog::on_response), this);
    g_signal_connect(dialog_, "delete-event", G_CALLBACK(&GtkTaskDialog::on_delete), this);
  }

  static void setup_label(GtkWidget* label) {
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_selectable(GTK_LABEL(label), FALSE);
  }

  void update_progress() {
    // For example, a range of 0..100 at position 25 sets the fraction to 0.25.
    if (progress_)
      gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress_), progress_fraction(low_, high_, position_));
  }

  // The handler's answer; without a handler, or when it throws, the default:
  // a click closes the dialog and nothing else resets anything.
  int notify(TaskDialogNotification notification, int64_t argument) {
    // With no handler, every button click closes the dialog and timer counts never reset.
    if (!config_.callback) return kResultOk;
    try {
      return config_.callback(this, notification, argument);
    } catch (const std::exception& e) {
      LOG(ERROR) << "Task dialog handler failed: " << e.what();
    } catch (...) {
      LOG(ERROR) << "Task dialog handler failed";
    }
    // A handler that failed keeps its dialog open rather than closing it
    // under work that is still going on.
    return kResultFalse;
  }

  // Only records the result and ends the loop; run() tears the dialog down afterwards. During
  // kDialogConstructed or kCreated there is no loop yet, and closed_ alone makes run() skip it.
  void close(int id) {
    closed_ = true;
    result_ = id;
    if (loop_) g_main_loop_quit(loop_);
  }

  // Zeroing the id makes a second call harmless and lets set_progress_position test pulse_source_
  // for a running marquee.
  static void stop_source(guint* source) {
    if (*source) g_source_remove(*source);
    *source = 0;
  }

  // Buttons, and Esc or the close box (GTK_RESPONSE_DELETE_EVENT).
  static void on_response(GtkDialog*, int response, gpointer data) {
    auto* self = static_cast<GtkTaskDialog*>(data);
    // Without kAllowCancellation or a Cancel button, Esc and the close box do nothing, and
    // on_delete keeps the window.
    if (response == GTK_RESPONSE_DELETE_EVENT) {
      bool cancellable =
          (self->config_.flags & kAllowCancellation) || (self->config_.common_buttons & kCancelButton);
      if (cancellable) self->click_button(kIdCancel);
      return;
    }
    // GTK's own response codes are negative, so only ids of added buttons above 0 count as clicks;
    // a button with id 0 never reports.
    if (response > 0) self->click_button(response);
  }

  // The window stays until the handler closes it.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

  // timer_reset_ is set when the timer starts, so the argument counts milliseconds from then or
  // from the last reset. The first tick reports about 200, the third about 600, and a kResultFalse
  // answer restarts the count from now.
  static gboolean on_timer(gpointer data) {
    auto* self = static_cast<GtkTaskDialog*>(data);
    gint64 now = g_get_monotonic_time();
    int64_t elapsed_ms = (now - self->timer_reset_) / 1000;
    if (self->notify(TaskDialogNotification::kTimer, elapsed_ms) == kResultFalse) self->timer_reset_ = now;
    // The timer keeps running until run() removes it.
    return G_SOURCE_CONTINUE;
  }

  // Only installed when progress_ exists, so the cast always has a bar.
  static gboolean on_pulse(gpointer data) {
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(static_cast<GtkTaskDialog*>(data)->progress_));
    return G_SOURCE_CONTINUE;
  }

  // A reference, not a copy; see the constructor.
  const TaskDialogConfig& config_;
  GtkWidget* dialog_ = nullptr;
  GtkWidget* instruction_ = nullptr;
  GtkWidget* content_ = nullptr;
  GtkWidget* progress_ = nullptr;
  // The bar starts on a 0..100 range at position 0 until the handler changes it.
  int low_ = 0;
  int high_ = 100;
  int position_ = 0;
  guint timer_source_ = 0;
  guint pulse_source_ = 0;
  // GLib monotonic time, in microseconds.
  gint64 timer_reset_ = 0;
  GMainLoop* loop_ = nullptr;
  // Set once by close() and never cleared; it stops later clicks and the loop.
  bool closed_ = false;
  int result_ = 0;
};

// The icon kind sits in the style bits that 0xF0 selects; any other value gives a dialog without a
// stock icon.
GtkMessageType message_type(uint32_t style) {
  switch (style & 0xF0) {
    case kMbIconError:
      return GTK_MESSAGE_ERROR;
    case kMbIconQuestion:
      return GTK_MESSAGE_QUESTION;
    case kMbIconWarning:
      return GTK_MESSAGE_WARNING;
    case kMbIconInformation:
      return GTK_MESSAGE_INFO;
    default:
      return GTK_MESSAGE_OTHER;
  }
}

// The chooser's current name, as the file system's bytes; empty when the
// choice is no local file.
std::string chosen_path(GtkWidget* chooser) {
  // GTK returns a newly allocated name or null, for example for a choice with no local path; the
  // owner frees it with g_free.
  GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
  return name ? std::string(name.get()) : std::string();
}

}  // namespace

// The dialog lives on this stack frame for exactly one run.
int GtkDialogs::task_dialog(const TaskDialogConfig& config) {
  GtkTaskDialog dialog(config);
  return dialog.run();
}

int GtkDialogs::message_box(GtkWindow* owner, const std::string& text, const std::string& caption,
                            uint32_t style) {
  // Only when the low four bits equal kMbYesNo does the box get Yes and No buttons; every other
  // button set shows OK.
  bool yes_no = (style & 0xF) == kMbYesNo;
  // The text is passed through "%s", so a '%' in it is shown as is and is not read as a format.
  GtkWidget* box = gtk_message_dialog_new(owner, GTK_DIALOG_MODAL, message_type(style),
                                          yes_no ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
                                          base::to_valid_utf8(text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), base::to_valid_utf8(caption).c_str());
  int response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  // Closing a yes/no box without pressing Yes counts as No, and an OK box always gives kIdOk.
  if (yes_no) return response == GTK_RESPONSE_YES ? kIdYes : kIdNo;
  return kIdOk;
}

// Returns a default FileChoice when the user cancels or closes the chooser.
FileChoice GtkDialogs::choose_file(GtkWindow* owner, const FileDialog& dialog) {
  bool save = dialog.kind == FileDialog::Kind::kSave;
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      save ? "Save As" : "Open", owner, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      "_Cancel", GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  // Local files only, so gtk_file_chooser_get_filename has a path to give back.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  // The question about replacing a file comes after the default extension
  // is added, so it is asked about the name that will really be written.
  gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), FALSE);
  // An empty folder leaves the chooser at its own starting folder.
  if (!dialog.folder.empty())
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dialog.folder.c_str());
  // The name field takes UTF-8; a name that is not becomes its display form.
  if (save && !dialog.name.empty())
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), display_basename(dialog.name).c_str());
  // A pattern such as "*.b;*.c" adds "*.b" and "*.c" to one filter.
  for (const FileFilter& entry : dialog.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, base::to_valid_utf8(entry.description).c_str());
    for (const std::string& pattern : base::split(entry.pattern, ';'))
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  }

  FileChoice choice;
  // Each accept either ends the loop with a choice or reopens the chooser. Cancel and the close
  // box end it with nothing chosen.
  while (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    std::string path = chosen_path(chooser);
    // A choice with no local file name reopens the chooser.
    if (path.empty()) continue;
    if (save) {
      // For example, "/home/u/result" with "oq1" becomes "/home/u/result.oq1" before the existence
      // check.
      path = with_default_extension(path, dialog.default_extension);
      if (dialog.overwrite_prompt && base::FilePath::exists(path)) {
        std::string question =
            "\"" + display_basename(path) + "\" already exists.\nDo you want to replace it?";
        // The question is owned by the chooser. Any answer but Yes reopens the chooser so another
        // name can be chosen.
        if (message_box(GTK_WINDOW(chooser), question, "Confirm Save As", kMbYesNo | kMbIconWarning) !=
            kIdYes)
          continue;
      }
    }
    choice.status = FileChoice::Status::kChosen;
    choice.path = path;
    break;
  }
  // The chooser is destroyed on every path out of the loop.
  gtk_widget_destroy(chooser);
  return choice;
}

void GtkDialogs::open_url(const std::string& url) {
  GError* error = nullptr;
  // A failure is only logged; the caller is not told.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    LOG(INFO) << "No program opened " << base::to_valid_utf8(url) << ": " << (error ? error->message : "");
    // GLib may fail without setting an error, so the message and the free are guarded.
    if (error) g_error_free(error);
  }
}

}  // namespace ui
