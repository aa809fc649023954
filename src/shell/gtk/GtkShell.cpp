#include "shell/gtk/GtkShell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "bridge/Bridge.h"
#include "platform/FileSystem.h"
#include "shell/gtk/AssetScheme.h"
#include "shell/gtk/DirectoryChooser.h"
#include "shell/gtk/LoopDispatcher.h"
#include "shell/gtk/MenuBar.h"
#include "shell/gtk/UpdateDialogs.h"
#include "shell/gtk/PageChannel.h"
#include "shell/webprocess/DeliveryMessage.h"

namespace quillet::gtk {

namespace {

// GLib allows one log writer per process; the level it keeps is the latest shell's.
std::atomic<int> gKeepLevels{G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL};
std::once_flag gLogWriterOnce;

GLogWriterOutput filterLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
  if ((level & G_LOG_LEVEL_MASK & gKeepLevels.load(std::memory_order_relaxed)) == 0) return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, count, data);
}

void installLogFilter(LogLevel level) {
  int keep = G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL;
  if (level == LogLevel::Warning) keep |= G_LOG_LEVEL_WARNING;
  gKeepLevels.store(keep, std::memory_order_relaxed);
  std::call_once(gLogWriterOnce, [] { g_log_set_writer_func(filterLog, nullptr, nullptr); });
}

bool holdsPageExtension(const std::string& dir) {
  const std::string file = dir + "/" + webprocess::kExtensionFile;
  return platform::pathExists(file) && !platform::isDirectory(file);
}

// The route the options ask for, saying so when a folder was named that lacks the extension.
PageChannel::Route routeFor(const std::string& extensionDir) {
  if (extensionDir.empty()) return PageChannel::Route::ScriptCall;
  if (holdsPageExtension(extensionDir)) return PageChannel::Route::PageExtension;
  std::fprintf(stderr, "window: no page extension in %s; deliveries go as script calls\n", extensionDir.c_str());
  return PageChannel::Route::ScriptCall;
}

bool isOwnPage(std::string_view uri) { return uri.starts_with("quillet://"); }
bool isWebLink(std::string_view uri) { return uri.starts_with("https://") || uri.starts_with("http://"); }

// Shared with waiting workers; outlives the shell if a late callback still holds it.
struct Rendezvous {
  std::mutex mu;
  std::condition_variable cv;
  bool loopEnded = false;
};

}  // namespace

class GtkShell::Impl {
 public:
  Impl(GtkShell& owner, const bridge::Registry& registry, GtkShellOptions options)
      : owner_(owner),
        options_(std::move(options)),
        route_(routeFor(options_.pageExtensionDir)),
        bridge_(registry, options_.watermark ? options_.watermark : bridge::Outbox::kDefaultWatermark,
                PageChannel::maxDeliveryFor(route_), PageChannel::formatFor(route_)),
        channel_(bridge_, route_),
        rendezvous_(std::make_shared<Rendezvous>()) {}

  ~Impl() {
    dispatcher_.close();
    bridge_.outbox().close();
  }

  Status run() {
    if (!gtk_init_check(nullptr, nullptr)) {
      const char* display = g_getenv("DISPLAY");
      return fail(std::string("cannot open display: ") + (display && *display ? display : "none set"));
    }
    installLogFilter(options_.logLevel);
    loopThread_.store(std::this_thread::get_id());
    bridge_.outbox().setLoopThread(std::this_thread::get_id());
    bridge_.outbox().setWakeup([this] { dispatcher_.post([this] { channel_.drain(); }); });
    // The page's processes start and its load begins while the application registers and
    // the window is built around the view.
    view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(createWebView())));
    channel_.attach(view_.get());
    AssetScheme::loadPage(view_.get(), options_.assets);

    app_ = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app_, "activate", G_CALLBACK(onActivate), this);
    // Ctrl-C in the launching terminal and a polite kill quit the way the menu does, so
    // shutdown still ends every child.
    const guint sigint = g_unix_signal_add(SIGINT, onStopSignal, this);
    const guint sigterm = g_unix_signal_add(SIGTERM, onStopSignal, this);
    g_application_run(G_APPLICATION(app_), 0, nullptr);
    g_source_remove(sigint);
    g_source_remove(sigterm);
    finish();
    return ok();
  }

  void quit() {
    quitRequested_.store(true);
    dispatcher_.post([this] {
      if (app_) g_application_quit(G_APPLICATION(app_));
    });
  }

  Result<std::string> chooseDirectory(const std::string& title) {
    if (std::this_thread::get_id() == loopThread_.load()) {
      return fail("the folder chooser cannot be opened from the window's own thread");
    }
    return awaitOnLoop<std::string>(
        [this, title](std::function<void(std::string)> answer) {
          DirectoryChooser::open(GTK_WINDOW(window_), title, std::move(answer));
        },
        "");
  }

  // Starts `start` on the loop thread with the live window and waits for the answer it hands
  // to its callback; `whenGone` when the window is not (or no longer) there. Not on the loop thread.
  template <class T>
  T awaitOnLoop(std::function<void(std::function<void(T)>)> start, T whenGone) {
    auto rv = rendezvous_;
    auto answered = std::make_shared<std::optional<T>>();
    auto answer = [rv, answered](T value) {
      std::lock_guard lock(rv->mu);
      *answered = std::move(value);
      rv->cv.notify_all();
    };
    dispatcher_.post([this, start = std::move(start), answer, whenGone] {
      if (!window_) {
        answer(whenGone);
        return;
      }
      start(answer);
    });
    std::unique_lock lock(rv->mu);
    rv->cv.wait(lock, [&] { return answered->has_value() || rv->loopEnded; });
    return answered->has_value() ? std::move(**answered) : whenGone;
  }

  // The update framework's menu item and dialogs, each call waiting for the loop thread.
  class Updates final : public UpdatePresenter {
   public:
    explicit Updates(Impl& shell) : shell_(shell) {}
    bool installMenuItem(std::function<void()> onCheck) override {
      return shell_.awaitOnLoop<bool>(
          [this, onCheck](std::function<void(bool)> done) {
            shell_.menuBar_->installUpdateItem(onCheck);
            done(true);
          },
          false);
    }
    void showUpToDate(const std::string& version) override {
      shell_.awaitOnLoop<bool>(
          [this, version](std::function<void(bool)> done) {
            dialogs().showUpToDate(version, [done] { done(true); });
          },
          false);
    }
    UpdateChoice askToInstall(const std::string& version, const std::string& current,
                              const std::string& notes) override {
      return shell_.awaitOnLoop<UpdateChoice>(
          [this, version, current, notes](std::function<void(UpdateChoice)> done) {
            dialogs().askToInstall(version, current, notes, done);
          },
          UpdateChoice::Later);
    }
    void showProgress(const std::string& phase, int progress) override {
      shell_.awaitOnLoop<bool>(
          [this, phase, progress](std::function<void(bool)> done) {
            dialogs().showProgress(phase, progress);
            done(true);
          },
          false);
    }
    void showFailure(const std::string& message) override {
      shell_.awaitOnLoop<bool>(
          [this, message](std::function<void(bool)> done) { dialogs().showFailure(message, [done] { done(true); }); },
          false);
    }

   private:
    // Loop thread.
    UpdateDialogs& dialogs() {
      if (!shell_.updateDialogs_) shell_.updateDialogs_ = std::make_unique<UpdateDialogs>(GTK_WINDOW(shell_.window_));
      return *shell_.updateDialogs_;
    }
    Impl& shell_;
  };

  UpdatePresenter& updates() { return updates_; }

  bool inspect(const std::function<void(GtkApplication*, GtkWindow*, WebKitWebView*)>& look) {
    auto rv = rendezvous_;
    auto done = std::make_shared<std::optional<bool>>();
    dispatcher_.post([this, rv, done, &look] {
      const bool live = window_ != nullptr;
      if (live) look(app_, GTK_WINDOW(window_), view_.get());
      std::lock_guard lock(rv->mu);
      *done = live;
      rv->cv.notify_all();
    });
    std::unique_lock lock(rv->mu);
    rv->cv.wait(lock, [&] { return done->has_value() || rv->loopEnded; });
    return done->value_or(false);
  }

  bridge::Bridge& bridge() { return bridge_; }
  uint64_t deliveriesHandled() const { return channel_.deliveriesHandled(); }

 private:
  static void onActivate(GtkApplication*, gpointer data) { static_cast<Impl*>(data)->activate(); }

  static gboolean onStopSignal(gpointer data) {
    static_cast<Impl*>(data)->quit();
    return G_SOURCE_CONTINUE;
  }

  void activate() {
    if (window_) {
      gtk_window_present(GTK_WINDOW(window_));
      return;
    }
    // The page is dark; a dark theme keeps the menu bar readable beside it.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    window_ = gtk_application_window_new(app_);
    GtkWindow* window = GTK_WINDOW(window_);
    const WindowOptions& w = options_.window;
    gtk_window_set_title(window, w.title.c_str());
    gtk_window_set_default_size(window, w.width, w.height);
    GdkGeometry geometry{};
    geometry.min_width = w.minWidth;
    geometry.min_height = w.minHeight;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(window, TRUE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    paintWindowBackground();
    g_signal_connect(window_, "destroy", G_CALLBACK(onWindowDestroyed), this);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_.get()));
    menuBar_ = std::make_unique<MenuBar>(app_, window, view_.get(), w.title, [this] { quit(); });

    gtk_widget_show_all(window_);
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));

    if (options_.startup) startupThread_ = std::jthread([this] { options_.startup(owner_); });
    if (quitRequested_.load()) g_application_quit(G_APPLICATION(app_));
  }

  WebKitWebView* createWebView() {
    // The page keeps its state in the backend, so its web storage stays in memory: no web data
    // lands on disk, and the page's load starts without waiting for storage files to be opened.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    // The page runs in a sandboxed web process: it sees none of the user's files.
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    if (route_ == PageChannel::Route::PageExtension) {
      webkit_web_context_set_web_extensions_directory(context, options_.pageExtensionDir.c_str());
    }
    AssetScheme::registerOn(context, options_.assets);

    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_developer_extras(settings, options_.developerExtras);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options_.developerExtras);
    // The page is text, forms and one terminal: painting it on the CPU into one surface costs far
    // less than compositing layers through GL. Composited, the web process holds a GL context and a
    // buffer per layer, about 60 MB idle, and where GL is software (a VM, a remote desktop) every
    // frame also goes through it twice. Only the dialogs' backdrop blur is lost; their dimming stays.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Alpha as given on the 0-255 scale; the window behind paints the same colour opaque.
    const Rgba& c = options_.window.background;
    GdkRGBA background{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &background);

    g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    return view;
  }

  void paintWindowBackground() {
    const Rgba& c = options_.window.background;
    char css[96];
    std::snprintf(css, sizeof css, "window { background-color: rgb(%d,%d,%d); }", c.red, c.green, c.blue);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
  }

  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_STARTED) static_cast<Impl*>(data)->channel_.pageLoadStarted();
  }

  // Only the embedded page lives in the window; web links the user follows open in the
  // desktop's browser, everything else is refused.
  static gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view uri = raw ? raw : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && isOwnPage(uri)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    if (isWebLink(uri) && webkit_navigation_action_is_user_gesture(action)) {
      GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
      gtk_show_uri_on_window(GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, raw, GDK_CURRENT_TIME, nullptr);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    std::fprintf(stderr, "window: the page's process ended (%s); reloading\n",
                 reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory" : "crashed");
    // Loaded afresh, the way it first was: the page's document came with the load, not from a
    // request a reload could repeat.
    AssetScheme::loadPage(view, static_cast<Impl*>(data)->options_.assets);
  }

  static void onWindowDestroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    self->updateDialogs_.reset();
    self->channel_.detach();
    self->window_ = nullptr;
  }

  // Loop thread, after the loop ended.
  void finish() {
    dispatcher_.close();
    bridge_.outbox().close();
    {
      std::lock_guard lock(rendezvous_->mu);
      rendezvous_->loopEnded = true;
    }
    rendezvous_->cv.notify_all();
    if (startupThread_.joinable()) startupThread_.join();
    if (window_) gtk_widget_destroy(window_);
    channel_.detach();
    view_.reset();
    // Let the web view finish tearing down its helper processes.
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    menuBar_.reset();
    g_object_unref(app_);
    app_ = nullptr;
  }

  GtkShell& owner_;
  GtkShellOptions options_;
  LoopDispatcher dispatcher_;  // outlives the bridge: its workers post wakeups through it
  const PageChannel::Route route_;
  bridge::Bridge bridge_;
  PageChannel channel_;
  std::shared_ptr<Rendezvous> rendezvous_;
  std::atomic<std::thread::id> loopThread_{};
  std::atomic<bool> quitRequested_{false};
  GtkApplication* app_ = nullptr;
  GtkWidget* window_ = nullptr;
  struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
  };
  // From the start of run() to its end; the window, while it lives, shows it.
  std::unique_ptr<WebKitWebView, Unref> view_;
  std::unique_ptr<MenuBar> menuBar_;
  std::unique_ptr<UpdateDialogs> updateDialogs_;  // loop thread; while the window lives
  Updates updates_{*this};
  std::jthread startupThread_;
};

GtkShell::GtkShell(const bridge::Registry& registry, GtkShellOptions options)
    : impl_(std::make_unique<Impl>(*this, registry, std::move(options))) {}

GtkShell::~GtkShell() = default;

Status GtkShell::run() { return impl_->run(); }
EventSink& GtkShell::events() { return impl_->bridge(); }
Result<std::string> GtkShell::chooseDirectory(const std::string& title) { return impl_->chooseDirectory(title); }
void GtkShell::quit() { impl_->quit(); }
UpdatePresenter* GtkShell::updatePresenter() { return &impl_->updates(); }

bool GtkShell::inspect(std::function<void(GtkApplication*, GtkWindow*, WebKitWebView*)> look) {
  return impl_->inspect(look);
}

GtkShell::Stats GtkShell::stats() const {
  auto& outbox = impl_->bridge().outbox();
  return {outbox.pendingBytes(), outbox.peakPendingBytes(), outbox.watermark(), impl_->deliveriesHandled()};
}

std::string findPageExtensionDir(const std::string& programDir) {
  if (programDir.empty()) return "";
  for (const char* relative : {"/web-extensions", "/../lib/web-extensions"}) {
    if (std::string dir = programDir + relative; holdsPageExtension(dir)) return dir;
  }
  return "";
}

}  // namespace quillet::gtk
