import { AlertTriangle, ArchiveRestore, History, MessageSquarePlus, Moon, Shield, SquareTerminal, Sun, Zap } from "lucide-react";
import type { ClientId } from "../stores/clientStore";
import type { ActiveView } from "../lib/views";
import { Logo } from "./Logo";
import { ClientPicker } from "./ClientPicker";
import { NavUser } from "./NavUser";
import { LoginDialog } from "./LoginDialog";
import { authStore, useAuthState } from "../stores/authStore";
import { AppVersion } from "./AppVersion";
import { Button } from "./ui/button";
import {
  Sidebar,
  SidebarContent,
  SidebarFooter,
  SidebarGroup,
  SidebarHeader,
  SidebarMenu,
  SidebarMenuButton,
  SidebarMenuItem,
} from "./ui/sidebar";
import { Tooltip } from "./ui/tooltip";

export interface AppSidebarProps {
  activeView: ActiveView;
  dark: boolean;
  selectedClient: ClientId;
  showInstallButton: boolean;
  onToggleTheme: () => void;
  onNavigate: (view: ActiveView) => void;
  /** Opens Protections at its "Recently removed" list. */
  onShowRemoved?: () => void;
  onNewChat: () => void;
  onResumeChat: () => void;
  onChangeClient: (id: ClientId) => void;
  onOpenChat?: () => void;
  onInstallDependencies: () => void;
}

export function AppSidebar(props: AppSidebarProps) {
  const { activeView, dark } = props;
  const auth = useAuthState(authStore);
  const signedIn = auth.isLoggedIn && auth.authUser;
  return (
    <Sidebar>
      <SidebarHeader className="justify-between px-3 pt-3">
        <Logo size="24px" lockup />
        <Tooltip content={dark ? "Switch to light mode" : "Switch to dark mode"}>
          <Button variant="ghost" size="icon" onClick={props.onToggleTheme} aria-label={dark ? "Switch to light mode" : "Switch to dark mode"} data-testid="theme-toggle">
            {dark ? <Moon /> : <Sun />}
          </Button>
        </Tooltip>
      </SidebarHeader>
      <SidebarContent>
        <SidebarGroup>
          <SidebarMenu>
            <SidebarMenuItem className="flex items-center gap-2">
              <Button className="h-9 flex-1 justify-start" data-nav-item="new-chat" onClick={props.onNewChat}>
                <MessageSquarePlus />
                New Chat
              </Button>
              <ClientPicker selected={props.selectedClient} dark={dark} onChange={props.onChangeClient} onOpenChat={props.onOpenChat} />
            </SidebarMenuItem>
            <SidebarMenuItem>
              <SidebarMenuButton onClick={props.onResumeChat}>
                <History />
                <span>Resume Chat</span>
              </SidebarMenuButton>
            </SidebarMenuItem>
          </SidebarMenu>
        </SidebarGroup>
        <SidebarGroup className="py-0">
          <SidebarMenu>
            <SidebarMenuItem>
              <SidebarMenuButton isActive={activeView === "terminal"} onClick={() => props.onNavigate("terminal")}>
                <SquareTerminal />
                <span>Terminal</span>
              </SidebarMenuButton>
            </SidebarMenuItem>
          </SidebarMenu>
        </SidebarGroup>
        <SidebarGroup>
          <SidebarMenu>
            <SidebarMenuItem>
              <SidebarMenuButton data-nav-item="skills" isActive={activeView === "skills"} onClick={() => props.onNavigate("skills")}>
                <Zap />
                <span>Skills</span>
              </SidebarMenuButton>
            </SidebarMenuItem>
            <SidebarMenuItem>
              <SidebarMenuButton data-nav-item="protections" isActive={activeView === "protections"} onClick={() => props.onNavigate("protections")}>
                <Shield />
                <span>Protections</span>
              </SidebarMenuButton>
            </SidebarMenuItem>
            {props.onShowRemoved && (
              <SidebarMenuItem>
                <SidebarMenuButton data-nav-item="recently-removed" onClick={props.onShowRemoved}>
                  <ArchiveRestore />
                  <span>Recently Removed</span>
                </SidebarMenuButton>
              </SidebarMenuItem>
            )}
          </SidebarMenu>
        </SidebarGroup>
      </SidebarContent>
      <SidebarFooter>
        {props.showInstallButton && (
          <SidebarMenuButton
            onClick={props.onInstallDependencies}
            className="bg-red-500/10 text-red-500 hover:bg-red-500/20 hover:text-red-500 dark:text-red-400"
          >
            <AlertTriangle />
            <span>Install Missing Dependencies</span>
          </SidebarMenuButton>
        )}
        <NavUser
          user={{ name: (signedIn && auth.authUser?.name) || "Not logged in", email: (signedIn && auth.authUser?.email) || "Free" }}
          isLoggedIn={auth.isLoggedIn}
          onLogin={authStore.openLogin}
          onLogout={() => void authStore.handleLogout()}
        />
        <LoginDialog store={authStore} />
        <AppVersion className="px-2" />
      </SidebarFooter>
    </Sidebar>
  );
}
