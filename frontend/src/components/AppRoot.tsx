// The page's root: decides between first-run setup and the main workspace,
// lays the workspace out and owns the page-wide state.
import { useCallback, useEffect, useRef, useState } from "react";
import * as api from "../backend/app";
import { useBackgroundInstalls } from "../hooks/useBackgroundInstalls";
import { handOver, type OnboardingResult } from "../lib/handOver";
import { requestTerminalFocus } from "../lib/terminalFocus";
import { decideStartup, type StartupOutcome } from "../lib/startupDecision";
import { tabShortcut } from "../lib/shortcuts";
import { useTabClosing } from "../hooks/useTabClosing";
import { nextView, type ActiveView } from "../lib/views";
import { clientDisplayName, clientStore, normalizeClient, useClientState, type ClientId } from "../stores/clientStore";
import { tabStore, useTabs, type TabRecord } from "../stores/tabStore";
import { tabKeeping, useTabKeeping } from "../stores/tabKeepingStore";
import { AppSidebar } from "./AppSidebar";
import { AppVersion } from "./AppVersion";
import { ChatTab } from "./ChatTab";
import { CloseTabDialog } from "./CloseTabDialog";
import { DependencyScreen } from "./DependencyScreen";
import { InstallProgressBanner } from "./InstallProgressBanner";
import { OnboardingWizard } from "./OnboardingWizard";
import { ProtectionsPage } from "./ProtectionsPage";
import { requestShowRemoved } from "./RecentlyRemoved";
import { SiteHeader } from "./SiteHeader";
import { TabsNotice } from "./TabsNotice";
import { TerminalTab } from "./TerminalTab";
import { SkillsPage } from "./SkillsPage";
import { SpotlightTour } from "./SpotlightTour";
import { SidebarInset, SidebarProvider } from "./ui/sidebar";
import { TooltipProvider } from "./ui/tooltip";
import { authStore } from "../stores/authStore";

/** Lets a new chat's terminal mount before it is asked to take the focus. */
const NEW_CHAT_FOCUS_DELAY_MS = 300;

/** The command that takes a kept tab's AI conversation up again, installing the client if needed. */
function resumeCommandFor(aiTool: string, chatSessionId: string): string {
  if (aiTool === "opencode") return "opencode --continue";
  return clientStore.buildEnsuredContinueCommand(normalizeClient(aiTool), chatSessionId);
}

export interface AppRootProps {
  /** The start-up decision, when the page started it before the first render. */
  startup?: Promise<StartupOutcome>;
}

export function AppRoot({ startup }: AppRootProps = {}) {
  const [loading, setLoading] = useState(true);
  const [startupError, setStartupError] = useState<string | null>(null);
  const [setupComplete, setSetupComplete] = useState(false);
  const [workspacePath, setWorkspacePath] = useState("");
  const [tourShowing, setTourShowing] = useState(false);
  const [missingDependencies, setMissingDependencies] = useState(false);
  const [installerShowing, setInstallerShowing] = useState(false);
  const [activeView, setActiveView] = useState<ActiveView>("terminal");
  const [dark, setDark] = useState(true);
  const firstTabOpened = useRef(false);

  const { tabs, activeTabId } = useTabs();
  const clients = useClientState(clientStore);
  const keeping = useTabKeeping();

  // Every launch starts dark (no attribute); the choice is never persisted.
  const toggleTheme = useCallback(() => {
    document.documentElement.setAttribute("data-theme", dark ? "light" : "dark");
    setDark(!dark);
  }, [dark]);

  useEffect(() => {
    let live = true;
    (startup ?? decideStartup(api, clientStore)).then(
      (outcome) => {
        if (!live) return;
        setWorkspacePath(outcome.workspacePath);
        setMissingDependencies(outcome.missingDependencies);
        setSetupComplete(outcome.setupComplete);
        setLoading(false);
        outcome.laterDependencyCheck?.then((missing) => {
          if (live && missing !== null) setMissingDependencies(missing);
        });
        void authStore.checkAuth();
      },
      (err: Error) => live && setStartupError(err.message),
    );
    return () => {
      live = false;
    };
    // The decision is taken once per page life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Follows a background install queue for the page's whole life, then the AI clients chosen during setup.
  const background = useBackgroundInstalls(() => {
    setMissingDependencies(false);
    setInstallerShowing(false);
  });
  const installingDependencies = background.installing;
  const installingRef = useRef(installingDependencies);
  installingRef.current = installingDependencies;

  // The first tabs: the ones the last run kept, or one fresh tab. Their order is written only
  // once they are back, so a start never overwrites what it is about to restore.
  const stopLayoutWatch = useRef<(() => void) | null>(null);
  useEffect(() => {
    if (!setupComplete || firstTabOpened.current) return;
    firstTabOpened.current = true;
    void tabKeeping.restoreInto(tabStore).then(() => {
      stopLayoutWatch.current = tabKeeping.watchLayout(tabStore);
    });
  }, [setupComplete]);
  useEffect(() => () => stopLayoutWatch.current?.(), []);

  const newPlainTab = useCallback(() => {
    tabStore.createTab();
    setActiveView("terminal");
  }, []);

  const openInstaller = useCallback(() => {
    setInstallerShowing(true);
    setActiveView("terminal");
  }, []);

  const launchChat = useCallback(
    (resume: boolean) => {
      if (missingDependencies) {
        openInstaller();
        return;
      }
      const client = clientStore.get().selectedClient;
      const id = tabStore.createTab({
        title: resume ? `${clientDisplayName(client)} Resume` : clientDisplayName(client),
        startupCommand: clientStore.buildEnsuredCommand(client, resume),
        aiTool: client,
      });
      setActiveView("terminal");
      setTimeout(() => requestTerminalFocus(id), NEW_CHAT_FOCUS_DELAY_MS);
    },
    [missingDependencies, openInstaller],
  );

  // A kept tab that ran an AI client: a new session in its place runs the client's own resume in
  // the tab's folder, guarded like every AI launch, below the kept lines.
  const resumeConversation = useCallback((tab: TabRecord) => {
    const restored = tab.restored;
    if (!restored?.aiTool) return;
    const startupCommand = resumeCommandFor(restored.aiTool, restored.chatSessionId);
    const id = tabStore.replaceTab(tab.id, {
      title: tab.title,
      startupCommand,
      aiTool: restored.aiTool,
      restored: { ...restored, aiTool: "" },
    });
    setActiveView("terminal");
    setTimeout(() => requestTerminalFocus(id), NEW_CHAT_FOCUS_DELAY_MS);
  }, []);

  const closing = useTabClosing();
  const { requestClose } = closing;
  const askingToClose = closing.pendingId !== "";

  const openChatPreview = useCallback(() => {
    tabStore.createTab({ title: "Chat (preview)", kind: "chat" });
    setActiveView("terminal");
  }, []);

  // Tab shortcuts work anywhere in the main workspace (not while the close question is asked).
  useEffect(() => {
    if (!setupComplete || askingToClose) return;
    const onKey = (e: KeyboardEvent) => {
      const action = tabShortcut(e);
      if (!action) return;
      e.preventDefault();
      e.stopPropagation();
      if (action === "new-tab") newPlainTab();
      else if (action === "close-tab") {
        const active = tabStore.get().activeTabId;
        if (active) requestClose(active);
      } else tabStore.switchTab(action === "next-tab" ? 1 : -1);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [setupComplete, newPlainTab, requestClose, askingToClose]);

  const finishTour = useCallback(() => {
    setTourShowing(false);
    api.SavePreference("onboardingHighlightSeen", "true").catch(() => {});
  }, []);

  const { queueAIInstalls } = background;
  const completeOnboarding = useCallback(
    (result: OnboardingResult) => {
      setWorkspacePath(result.workspacePath);
      setSetupComplete(true);
      setTourShowing(true);
      // The wizard's flag can be stale (the queue may have ended on a later step); the page's own tracking is not.
      const depsInstalling = result.depsInstalling && installingRef.current;
      void handOver(api, clientStore, { ...result, depsInstalling }).then((outcome) => {
        if (outcome.missingDependencies !== null) setMissingDependencies(outcome.missingDependencies);
        if (outcome.aiInstalls.length > 0) queueAIInstalls(outcome.aiInstalls, outcome.startAIInstallsNow);
      });
    },
    [queueAIInstalls],
  );

  if (loading) {
    return (
      <div className="h-full bg-background" data-testid="loading">
        {startupError && (
          <div className="flex flex-col gap-1 p-6">
            <p role="alert" className="text-sm text-muted-foreground">
              quillet could not start: {startupError}
            </p>
            <AppVersion />
          </div>
        )}
      </div>
    );
  }

  if (!setupComplete) {
    return (
      <TooltipProvider delayDuration={300}>
        <OnboardingWizard onComplete={completeOnboarding} />
      </TooltipProvider>
    );
  }

  const terminalVisible = activeView === "terminal" && !tourShowing;

  return (
    <TooltipProvider delayDuration={300}>
      <SidebarProvider>
        <AppSidebar
          activeView={activeView}
          dark={dark}
          selectedClient={clients.selectedClient}
          showInstallButton={missingDependencies && !installingDependencies}
          onToggleTheme={toggleTheme}
          onNavigate={(view) => setActiveView((current) => nextView(current, view))}
          onShowRemoved={() => {
            setActiveView("protections");
            requestShowRemoved();
          }}
          onNewChat={() => launchChat(false)}
          onResumeChat={() => launchChat(true)}
          onChangeClient={(id: ClientId) => void clientStore.changeClient(id)}
          onOpenChat={openChatPreview}
          onInstallDependencies={openInstaller}
        />
        <SidebarInset>
          <SiteHeader
            tabs={tabs}
            activeTabId={activeTabId}
            onSelectTab={(id) => {
              tabStore.setActiveTabId(id);
              setActiveView("terminal");
            }}
            onCloseTab={requestClose}
            onNewTab={newPlainTab}
          />
          {keeping.notice && <TabsNotice text={keeping.notice} onDismiss={() => tabKeeping.dismissNotice()} />}
          <InstallProgressBanner
            missingDependencies={missingDependencies}
            runningQueue={background.runningQueue}
            aiInstalling={background.aiInstalling}
            aiFailures={background.aiFailures}
            onDismissAIFailures={background.dismissAIFailures}
            onComplete={() => {
              setMissingDependencies(false);
              setInstallerShowing(false);
            }}
          />
          <div className="relative min-h-0 flex-1 px-4 pb-4 lg:px-6 lg:pb-6">
            <div className={terminalVisible ? "relative h-full pt-3" : "hidden"} data-testid="terminal-area">
              {installerShowing ? (
                <DependencyScreen
                  runningQueue={background.runningQueue}
                  onBack={() => setInstallerShowing(false)}
                  onComplete={() => {
                    setInstallerShowing(false);
                    setMissingDependencies(false);
                  }}
                />
              ) : null}
              {/* Tabs stay mounted under the installer and other views so their sessions keep running. */}
              <div className={installerShowing ? "hidden" : "relative h-full"}>
                {tabs.map((tab) =>
                  tab.kind === "chat" ? (
                    <ChatTab
                      key={tab.id}
                      sessionId={tab.id}
                      active={terminalVisible && !installerShowing && tab.id === activeTabId}
                      workDir={tab.restored?.folder || workspacePath}
                      restored={tab.restored}
                      onKeep={keeping.on ? (transcript, chatSessionId) => tabKeeping.keepScreen(tab, transcript, chatSessionId) : undefined}
                    />
                  ) : (
                    <TerminalTab
                      key={tab.id}
                      sessionId={tab.id}
                      active={terminalVisible && !installerShowing && tab.id === activeTabId}
                      isDark={dark}
                      workDir={tab.restored?.folder || workspacePath}
                      startupCommand={tab.startupCommand ?? ""}
                      restored={tab.restored}
                      onKeep={keeping.on ? (screen) => tabKeeping.keepScreen(tab, screen) : undefined}
                      onResume={tab.restored?.aiTool ? () => resumeConversation(tab) : undefined}
                    />
                  ),
                )}
              </div>
            </div>
            {activeView === "skills" && (
              <SkillsPage
                prerequisitesReady={!missingDependencies}
                prerequisitesInstalling={installingDependencies}
                onFixDeps={openInstaller}
                onRunInNewTab={(command, title) => {
                  // The set-up is the new tab's start-up command: it runs once the shell is up.
                  const id = tabStore.createTab({ title, startupCommand: command });
                  setActiveView("terminal");
                  setTimeout(() => requestTerminalFocus(id), NEW_CHAT_FOCUS_DELAY_MS);
                }}
              />
            )}
            {activeView === "protections" && (
              <ProtectionsPage
                hasTabs={tabs.length > 0}
                onSkipPermissionsChange={(v) => clientStore.setSkipPermissions(v)}
                onWorkspaceOnlyChange={(v) => clientStore.setWorkspaceOnly(v)}
              />
            )}
          </div>
        </SidebarInset>
        {tourShowing && <SpotlightTour onDone={finishTour} />}
        {askingToClose && <CloseTabDialog onConfirm={closing.confirm} onCancel={closing.cancel} />}
      </SidebarProvider>
    </TooltipProvider>
  );
}
