// The real desktop window under a virtual display: the page loads through the secure scheme,
// completes calls, receives events, and the window has the options it was given.
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include <csignal>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../support/TempHome.h"
#include "bridge/Registry.h"
#include "platform/ProcessTable.h"
#include "GtkTestSupport.h"
#include "shell/gtk/GtkShell.h"

namespace quillet::gtk {
namespace {

using namespace std::chrono_literals;
using testing::Reports;
using testing::Watchdog;
using testing::menuLabels;

// Opens real GtkShell windows on a small test page and checks both sides of the bridge. The page
// reports facts through the bound Report method, which files them by kind in a shared Reports
// object, and each test's startup callback waits for those kinds in turn while shell.run() drives
// the GTK loop. Widgets and the web view are touched through shell.inspect, which runs its
// function on the loop thread and returns when it is done. Anything that blocks, such as a folder
// chooser or a wait for a WebKit reply, has to happen off that thread, or the loop could not
// finish it.
constexpr const char* kIndexHtml = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>not the window title</title>
<script src="/runtime.js"></script></head>
<body><input id="a" value="copy me"><input id="b" value="">
<script>window.injected = true;</script>
<script src="/page.js"></script></body></html>
)HTML";

constexpr const char* kPageJs = R"JS(
on("greet", (text) => { call("Report", "greet", text); });
on("focus", (id) => {
  const el = document.getElementById(id);
  el.focus();
  call("Report", "focused", document.activeElement ? document.activeElement.id : "");
});
on("read", (id) => { call("Report", "value", document.getElementById(id).value); });
call("Report", "page", JSON.stringify({ href: location.href, secure: window.isSecureContext,
                                        extensionPost: typeof window.__quilletPost === "function" }));
let evaluated = "blocked";
try { evaluated = String(eval("1 + 1")); } catch (e) { /* the policy refuses eval */ }
call("Report", "policy", JSON.stringify({ inline: window.injected === true, eval: evaluated }));
call("Echo", "round trip \u2713").then((r) => call("Report", "echo", r));
call("NoSuchMethod").catch((e) => call("Report", "rejected", e.message));
call("Echo", "broken \udfff paste").then((r) => call("Report", "lone", "resolved: " + r),
                                          (e) => call("Report", "lone", e.message));
localStorage.setItem("note", "kept in memory");
call("Report", "storage", localStorage.getItem("note"));
)JS";

const std::array<assets::EmbeddedFile, 3> kTestPage = {{
    {"index.html", kIndexHtml, false},
    {"page.js", kPageJs, false},
    {"runtime.js", testing::kRuntimeJs, false},
}};

// Sets no window size or minimum, so the sizes checked below are the shell's defaults. The
// background is given in 0 to 255 steps, alpha included.
GtkShellOptions testOptions() {
  GtkShellOptions options;
  options.window.background = {19, 19, 22, 1};
  options.assets = kTestPage;
  options.logLevel = LogLevel::Warning;
  options.developerExtras = true;
  return options;
}

// Returns a new reference that the caller must unref.
GMenuModel* submenu(GMenuModel* bar, int index) {
  return g_menu_model_get_item_link(bar, index, G_MENU_LINK_SUBMENU);
}

class WindowTest : public ::testing::Test {
 protected:
  // NoSuchMethod is left unbound on purpose, so that the page's call to it is rejected. Echo
  // returns its argument, which makes a completed round trip visible in the page's next report.
  void SetUp() override {
    registry.bind("Report", [this](std::string kind, std::string value) { reports.add(kind, value); });
    registry.bind("Echo", [](std::string text) { return text; });
  }

  // Declared first, so the temporary home exists before the other members are built and is removed
  // after them.
  quillet::testing::TempHome home;
  Reports reports;
  bridge::Registry registry;
  Watchdog watchdog{240s};
};

// Once per delivery route (script calls, the page extension).
class WindowRouteTest : public WindowTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(WindowRouteTest, ShowsThePageCompletesCallsAndDeliversEvents) {
  auto options = testOptions();
  options.pageExtensionDir = testing::extensionDirFor(GetParam());
  // A failed ASSERT in the callback leaves the callback alone, not the test, so this flag records
  // that the script reached its last line.
  bool driverFinished = false;
  options.startup = [&](ShellContext& ctx) {
    auto& shell = static_cast<GtkShell&>(ctx);
    // Quits the shell on every way out of the callback, so a failed ASSERT cannot leave run()
    // waiting.
    testing::QuitAtEnd quitAtEnd{shell};

    auto page = reports.next("page");
    ASSERT_TRUE(page) << "the page never called back";
    auto facts = nlohmann::json::parse(*page);
    EXPECT_EQ(facts["href"], "quillet://app/");
    EXPECT_EQ(facts["secure"], true) << "the scheme must make the page a secure context";
    // With the page extension, the page's messages travel through it, not the script handler.
    EXPECT_EQ(facts["extensionPost"], GetParam() == "extension");
    // The page's own scripts run; an inline script and eval do not.
    EXPECT_EQ(reports.next("policy"), R"({"inline":false,"eval":"blocked"})");
    EXPECT_EQ(reports.next("echo"), "round trip \u2713");
    EXPECT_EQ(reports.next("rejected"), "unknown method: NoSuchMethod");
    // A call holding half a character (a broken paste) cannot be parsed, yet it is answered.
    EXPECT_EQ(reports.next("lone"),
              "malformed call: invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
    EXPECT_EQ(reports.next("storage"), "kept in memory");

    // An invalid byte reaches the page replaced, never failing the delivery.
    ctx.events().emit("greet", std::string("h\xC3\xA9llo \xFF end"));
    // The byte FF cannot occur in UTF-8 and arrives as EF BF BD, the replacement character U+FFFD.
    // The valid pair C3 A9 before it is unchanged.
    EXPECT_EQ(reports.next("greet"), "h\xC3\xA9llo \xEF\xBF\xBD end");
    // So does one in a stream's piece, which the extension's route carries as raw bytes.
    ctx.events().emitPiece("greet", std::string("piece \xE2\x82\xAC \xFF|"));
    // The three bytes E2 82 AC form one valid character and must stay whole; just the stray FF
    // after them is replaced.
    EXPECT_EQ(reports.next("greet"), "piece \xE2\x82\xAC \xEF\xBF\xBD|");

    std::string title;
    int width = 0, height = 0;
    bool resizable = false;
    std::vector<std::string> bar, appMenu, editMenu, windowMenu;
    GdkRGBA background{};
    // Values are copied out on the loop thread and compared afterwards on this one, so no widget
    // pointer leaves the function.
    ASSERT_TRUE(shell.inspect([&](GtkApplication* app, GtkWindow* window, WebKitWebView* view) {
      title = gtk_window_get_title(window);
      gtk_window_get_size(window, &width, &height);
      resizable = gtk_window_get_resizable(window);
      webkit_web_view_get_background_color(view, &background);
      GMenuModel* model = gtk_application_get_menubar(app);
      bar = menuLabels(model);
      GMenuModel* first = submenu(model, 0);
      GMenuModel* second = submenu(model, 1);
      GMenuModel* third = submenu(model, 2);
      appMenu = menuLabels(first);
      editMenu = menuLabels(second);
      windowMenu = menuLabels(third);
      // The submenus are references owned here, while the menu bar's model is borrowed from the
      // application and is not released.
      for (GMenuModel* m : {first, second, third}) g_object_unref(m);
    }));
    // The page's own title element says something else, so this also shows that the document does
    // not rename the window.
    EXPECT_EQ(title, "quillet");
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_TRUE(resizable);
    // GdkRGBA channels run from 0 to 1, so 19 is stored as about 0.0745 and multiplied back by
    // 255. An alpha of 1 therefore means 1/255, almost transparent, not opaque.
    EXPECT_NEAR(background.red * 255, 19, 0.01);
    EXPECT_NEAR(background.green * 255, 19, 0.01);
    EXPECT_NEAR(background.blue * 255, 22, 0.01);
    EXPECT_NEAR(background.alpha * 255, 1, 0.01);
    EXPECT_EQ(bar, (std::vector<std::string>{"quillet", "Edit", "Window"}));
    EXPECT_EQ(appMenu, (std::vector<std::string>{"Hide quillet", "Show All", "---", "Quit quillet"}));
    EXPECT_EQ(editMenu,
              (std::vector<std::string>{"Undo", "Redo", "---", "Cut", "Copy", "Paste", "Select All"}));
    EXPECT_EQ(windowMenu, (std::vector<std::string>{"Minimize", "Zoom"}));

    // The window never shrinks below its minimum.
    shell.inspect([](GtkApplication*, GtkWindow* window, WebKitWebView*) { gtk_window_resize(window, 300, 200); });
    // A resize takes effect later, so the size is polled for up to 100 times 20 ms, about two
    // seconds, until either dimension changes. The request for 300 by 200 must end at 600 by 400.
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_for(20ms);
      shell.inspect([&](GtkApplication*, GtkWindow* window, WebKitWebView*) {
        gtk_window_get_size(window, &width, &height);
      });
      if (width != 1024 || height != 768) break;
    }
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 400);
    // The chooser waits for the loop, so the loop itself may not open it.
    std::optional<Result<std::string>> fromLoop;
    // inspect puts this call on the loop thread, where waiting for the user would block the very
    // loop that serves the dialog. The result must be an error, which is different from a
    // successful but empty choice.
    shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView*) { fromLoop = shell.chooseDirectory("x"); });
    ASSERT_TRUE(fromLoop.has_value());
    EXPECT_FALSE(*fromLoop);
    driverFinished = true;
  };

  GtkShell shell(registry, std::move(options));
  auto ran = shell.run();
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_TRUE(driverFinished);
  // The page's web storage stayed in memory: no web data on disk, wherever GLib puts the user's.
  for (const char* dir : {g_get_user_data_dir(), g_get_user_cache_dir()}) {
    // Checked after run() has returned, when the page has already written to localStorage and read
    // the value back.
    const auto webData = std::filesystem::path(dir) / "quillet" / "webkit";
    EXPECT_FALSE(std::filesystem::exists(webData)) << webData;
  }
}

// Uses the route's name as the suffix of the test name, so a failure shows which route it came
// from.
INSTANTIATE_TEST_SUITE_P(Routes, WindowRouteTest, ::testing::ValuesIn(testing::deliveryRoutes()),
                         [](const auto& info) { return info.param; });

// The name and text of the extension's reply. askExtension also fills it with "error" or "no
// answer" when no reply came.
struct Answer {
  std::string name;
  std::string reason;
};

// Sends the page extension a message from the window's side and returns its answer.
Answer askExtension(GtkShell& shell, WebKitUserMessage* message) {
  // These are shared rather than plain locals because the reply may come after the wait below has
  // given up; the callback then still has valid objects to write to.
  auto answer = std::make_shared<std::optional<Answer>>();
  auto mu = std::make_shared<std::mutex>();
  auto cv = std::make_shared<std::condition_variable>();
  struct Wait {
    std::shared_ptr<std::optional<Answer>> answer;
    std::shared_ptr<std::mutex> mu;
    std::shared_ptr<std::condition_variable> cv;
  };
  shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView* view) {
    webkit_web_view_send_message_to_page(
        view, message, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes back ownership of the Wait released at the send, so it is freed when the
          // callback ends.
          std::unique_ptr<Wait> wait(static_cast<Wait*>(data));
          GError* error = nullptr;
          WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, &error);
          Answer got;
          // A null reply means that sending failed, and the error's text then becomes the reason.
          if (reply) {
            got.name = webkit_user_message_get_name(reply);
            GVariant* reason = webkit_user_message_get_parameters(reply);
            // The type is checked first, because a reply may carry no parameters or something
            // other than a string; the reason then stays empty.
            if (reason && g_variant_is_of_type(reason, G_VARIANT_TYPE_STRING)) got.reason = g_variant_get_string(reason, nullptr);
            g_object_unref(reply);
          } else {
            got.name = "error";
            got.reason = error ? error->message : "";
          }
          if (error) g_error_free(error);
          std::lock_guard lock(*wait->mu);
          *wait->answer = got;
          wait->cv->notify_all();
        },
        std::make_unique<Wait>(Wait{answer, mu, cv}).release());
  });
  // inspect returns once the message is sent, not answered, so the wait takes place here with the
  // loop free to run the callback. The predicate covers a reply that arrived before the wait
  // began.
  std::unique_lock lock(*mu);
  cv->wait_for(lock, 30s, [&] { return answer->has_value(); });
  // After 30 seconds without a reply the caller gets "no answer", which fails its comparison
  // instead of hanging the test. The lock is still held for this read.
  return answer->value_or(Answer{"no answer", ""});
}

// Runs `script` in the page as the embedder (the page's own policy does not apply) and waits.
void runInPage(GtkShell& shell, const char* script) {
  struct Wait {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  // The callback gets its own heap-allocated shared_ptr, so the state outlives this function if
  // the wait times out first.
  auto wait = std::make_shared<Wait>();
  shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView* view) {
    webkit_web_view_evaluate_javascript(
        view, script, -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Wait>> held(static_cast<std::shared_ptr<Wait>*>(data));
          // The script's value is released unread, and done is set whether or not there was one,
          // so this waits for the end of the script and does not report how it went.
          if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
            g_object_unref(value);
          }
          std::lock_guard lock((*held)->mu);
          (*held)->done = true;
          (*held)->cv.notify_all();
        },
        std::make_unique<std::shared_ptr<Wait>>(wait).release());
  });
  std::unique_lock lock(wait->mu);
  wait->cv.wait_for(lock, 30s, [&] { return wait->done; });
}

// What reaches the page extension is checked: a message that is not a byte string, or one for a
// page without its delivery function, is refused with its reason, and the page goes on working.
TEST_F(WindowTest, ThePageExtensionRefusesWhatThePageCannotTake) {
  auto options = testOptions();
  options.pageExtensionDir = testing::extensionDirFor("extension");
  options.startup = [&](ShellContext& ctx) {
    auto& shell = static_cast<GtkShell&>(ctx);
    testing::QuitAtEnd quitAtEnd{shell};
    // The echo report needs a full round trip, so after it the page, its delivery function and the
    // extension are known to be working.
    ASSERT_TRUE(reports.next("echo")) << "the page never answered";

    // g_variant_new_string makes a string, not a byte string, so the message is refused for its
    // type even though its text would be a valid empty list.
    const Answer refused = askExtension(shell, webkit_user_message_new("quillet.deliver", g_variant_new_string("[]")));
    EXPECT_EQ(refused.name, "quillet.refused");
    EXPECT_EQ(refused.reason, "a delivery must be a byte string");

    // The function is kept under another name so that it can be put back below; without it the
    // final greeting could not arrive.
    runInPage(shell, "window.__kept = window.__quilletDeliver; delete window.__quilletDeliver;");
    // This time the payload is a proper byte string, so it passes the type check and gets as far
    // as the missing function.
    const Answer noFunction = askExtension(shell, webkit_user_message_new("quillet.deliver", g_variant_new_bytestring("[]")));
    EXPECT_EQ(noFunction.name, "quillet.refused");
    EXPECT_EQ(noFunction.reason, "the page has no delivery function");
    runInPage(shell, "window.__quilletDeliver = window.__kept;");

    ctx.events().emit("greet", "still here");
    EXPECT_EQ(reports.next("greet"), "still here");
  };
  GtkShell shell(registry, std::move(options));
  ASSERT_TRUE(shell.run());
}

// Builds three directory layouts in a temporary home: the extension folder beside the program,
// under lib next to bin, and a folder that lacks the library.
TEST(PageExtensionDir, IsFoundBesideTheProgramInABuildOrInTheBundle) {
  quillet::testing::TempHome home;
  const std::filesystem::path root = home.path() / "layouts";
  // A file with a single character is enough, because the lookup depends on the library's presence
  // and not on its content.
  const auto place = [](const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "libquillet-page.so") << "x";
  };
  place(root / "build" / "web-extensions");
  place(root / "bundle" / "lib" / "web-extensions");
  std::filesystem::create_directories(root / "bundle" / "bin");
  std::filesystem::create_directories(root / "bare" / "web-extensions");  // the folder without the file

  EXPECT_EQ(findPageExtensionDir((root / "build").string()), (root / "build" / "web-extensions").string());
  // The expected path keeps its ".." because the result is compared as a string and is not
  // normalised.
  EXPECT_EQ(findPageExtensionDir((root / "bundle" / "bin").string()),
            (root / "bundle" / "bin" / ".." / "lib" / "web-extensions").string());
  // An existing folder is not enough: without the library in it the answer is an empty string, as
  // it is for an empty program directory.
  EXPECT_EQ(findPageExtensionDir((root / "bare").string()), "");
  EXPECT_EQ(findPageExtensionDir(""), "");
}

// The page's processes below this one: the web process runs inside its sandbox, a few levels down.
std::vector<pid_t> webProcessesBelowUs() {
  std::vector<pid_t> found;
  for (const pid_t pid : platform::descendantsOf(getpid())) {
    // A process may end between the listing and this read. The file then fails to open, the name
    // stays empty and the process is skipped.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string command;
    std::getline(comm, command);
    if (command.starts_with("WebKitWebProces")) found.push_back(pid);  // the name, cut to 15 characters
  }
  return found;
}

// A page whose process dies comes back by itself, under the same policy as the first time.
TEST_F(WindowTest, APageWhoseProcessCrashesComesBackUnderItsPolicy) {
  auto options = testOptions();
  options.pageExtensionDir = testing::extensionDirFor("extension");
  options.startup = [&](ShellContext& ctx) {
    auto& shell = static_cast<GtkShell&>(ctx);
    testing::QuitAtEnd quitAtEnd{shell};
    ASSERT_TRUE(reports.next("page")) << "the page never called back";
    // Taking the first page and policy reports here means that the ones awaited after the kill
    // must come from the reloaded page.
    ASSERT_EQ(reports.next("policy"), R"({"inline":false,"eval":"blocked"})");

    // A window of an earlier test may still be ending its own; none of them survives this.
    const auto processes = webProcessesBelowUs();
    // With an empty list the kill loop would do nothing, and the test would fail later with a
    // misleading message.
    ASSERT_FALSE(processes.empty()) << "the page's process was not found";
    for (pid_t pid : processes) ::kill(pid, SIGKILL);

    ASSERT_TRUE(reports.next("page")) << "the page did not come back";
    EXPECT_EQ(reports.next("policy"), R"({"inline":false,"eval":"blocked"})");
    EXPECT_EQ(reports.next("echo"), "round trip \u2713");
  };
  GtkShell shell(registry, std::move(options));
  auto ran = shell.run();
  ASSERT_TRUE(ran) << ran.error().message;
}

TEST_F(WindowTest, EditMenuCopiesAndPastesInThePage) {
  auto options = testOptions();
  options.startup = [&](ShellContext& ctx) {
    auto& shell = static_cast<GtkShell&>(ctx);
    testing::QuitAtEnd quitAtEnd{shell};
    // Goes through the application's actions, the same ones the menu items trigger, instead of
    // calling the web view directly.
    auto activate = [&](const char* action) {
      shell.inspect([action](GtkApplication* app, GtkWindow*, WebKitWebView*) {
        g_action_group_activate_action(G_ACTION_GROUP(app), action, nullptr);
      });
    };
    ASSERT_TRUE(reports.next("page"));
    ctx.events().emit("focus", "a");
    // The editing actions work on whatever has focus, so the page must confirm the focus before
    // anything is selected or pasted.
    ASSERT_EQ(reports.next("focused"), "a");
    activate("select-all");
    activate("copy");
    ctx.events().emit("focus", "b");
    ASSERT_EQ(reports.next("focused"), "b");
    // The clipboard hand-over between the web process and the window is asynchronous.
    std::optional<std::string> value;
    // Each attempt pastes and then asks for the field's value, up to 50 times with a 100 ms pause.
    // It stops at the first non-empty value, so that further pastes do not add to the text.
    for (int attempt = 0; attempt < 50; ++attempt) {
      activate("paste");
      ctx.events().emit("read", "b");
      value = reports.next("value");
      if (value && !value->empty()) break;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(value, "copy me");
  };
  GtkShell shell(registry, std::move(options));
  ASSERT_TRUE(shell.run());
}

TEST_F(WindowTest, ChooserReturnsTheFolderTheUserPicks) {
  quillet::testing::TempDir folder;
  auto options = testOptions();
  std::optional<Result<std::string>> chosen;
  std::string dialogTitle;
  options.startup = [&](ShellContext& ctx) {
    auto& shell = static_cast<GtkShell&>(ctx);
    std::jthread chooser;  // joined after the quit below, so a failed step cannot hang it
    testing::QuitAtEnd quitAtEnd{shell};
    ASSERT_TRUE(reports.next("page"));
    // chooseDirectory blocks until the dialog is answered, so it runs on its own thread while this
    // one plays the user.
    chooser = std::jthread([&] { chosen = ctx.chooseDirectory("Select Workspace Directory"); });
    // Play the user: find the open chooser, go to the folder, press Select.
    auto withDialog = [&](const std::function<void(GtkWidget*)>& act) {
      bool found = false;
      shell.inspect([&](GtkApplication*, GtkWindow*, WebKitWebView*) {
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l && !found; l = l->next) {
          // Skips other windows and choosers that are not visible. The search ends at the first
          // match, so act runs at most once per call, and found tells the caller whether it ran.
          if (!GTK_IS_FILE_CHOOSER_DIALOG(l->data) || !gtk_widget_get_visible(GTK_WIDGET(l->data))) continue;
          act(GTK_WIDGET(l->data));
          found = true;
        }
        g_list_free(tops);
      });
      return found;
    };
    bool opened = false;
    // Allows up to 500 times 20 ms, about ten seconds, for the dialog to appear. The title is read
    // and the folder set in the same visit that finds it.
    for (int i = 0; i < 500 && !opened; ++i) {
      std::this_thread::sleep_for(20ms);
      opened = withDialog([&](GtkWidget* dialog) {
        dialogTitle = gtk_window_get_title(GTK_WINDOW(dialog));
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder.str().c_str());
      });
    }
    ASSERT_TRUE(opened) << "no folder chooser appeared";
    std::this_thread::sleep_for(500ms);  // the chooser loads the folder asynchronously
    withDialog([](GtkWidget* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT); });
    // Joining here makes sure that chosen has been written before the callback ends and the shell
    // quits.
    chooser.join();
  };
  GtkShell shell(registry, std::move(options));
  ASSERT_TRUE(shell.run());
  EXPECT_EQ(dialogTitle, "Select Workspace Directory");
  ASSERT_TRUE(chosen.has_value());
  ASSERT_TRUE(*chosen) << chosen->error().message;
  EXPECT_EQ(**chosen, folder.str());
}

TEST_F(WindowTest, QuitFromTheMenuEndsTheLoopAndReleasesAWaitingChooser) {
  auto options = testOptions();
  std::optional<Result<std::string>> chosen;
  // Lives outside the callback, so the callback can return while the chooser is still waiting.
  // There is no quit guard in this test, because the menu action itself has to end the loop.
  std::jthread chooser;
  options.startup = [&](ShellContext& ctx) {
    auto& shell = static_cast<GtkShell&>(ctx);
    ASSERT_TRUE(reports.next("page"));
    // A bound method waiting on the folder chooser must not hold up quitting.
    chooser = std::jthread([&] { chosen = ctx.chooseDirectory("Select Workspace Directory"); });
    // Gives the chooser time to open, so that the quit finds a caller already waiting in it.
    std::this_thread::sleep_for(300ms);
    shell.inspect([](GtkApplication* app, GtkWindow*, WebKitWebView*) {
      g_action_group_activate_action(G_ACTION_GROUP(app), "quit", nullptr);
    });
  };
  GtkShell shell(registry, std::move(options));
  ASSERT_TRUE(shell.run());
  // The join returns only if quitting released the caller, and it must come before chosen is read.
  chooser.join();
  ASSERT_TRUE(chosen.has_value());
  // Being released by the quit counts as success with an empty path, not as an error.
  ASSERT_TRUE(*chosen);
  EXPECT_EQ(**chosen, "");
}

}  // namespace
}  // namespace quillet::gtk
