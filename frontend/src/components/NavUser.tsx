// The account block at the foot of the sidebar: who is signed in (or "Not
// logged in" / "Free"), with a menu to sign in or out.
import { Bell, CreditCard, EllipsisVertical, LogIn, LogOut, UserCircle } from "lucide-react";
import { Logo } from "./Logo";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "./ui/dropdown-menu";
import { useSidebar } from "./ui/sidebar";

export interface NavUserProps {
  user: { name: string; email: string };
  isLoggedIn: boolean;
  onLogin: () => void;
  onLogout: () => void;
}

function Avatar() {
  return (
    <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-sidebar-accent">
      <Logo size="16px" />
    </span>
  );
}

function Identity({ user }: { user: NavUserProps["user"] }) {
  return (
    <span className="grid min-w-0 flex-1 text-left text-sm leading-tight">
      <span className="truncate font-medium" data-testid="nav-user-name">{user.name}</span>
      <span className="truncate text-xs text-muted-foreground" data-testid="nav-user-email">{user.email}</span>
    </span>
  );
}

export function NavUser({ user, isLoggedIn, onLogin, onLogout }: NavUserProps) {
  const { isMobile } = useSidebar();
  return (
    <DropdownMenu>
      <DropdownMenuTrigger
        className="flex w-full cursor-pointer items-center gap-2 rounded-md p-2 text-sidebar-foreground outline-none hover:bg-sidebar-accent focus-visible:ring-2 focus-visible:ring-ring data-[state=open]:bg-sidebar-accent"
        data-testid="nav-user"
      >
        <Avatar />
        <Identity user={user} />
        <EllipsisVertical className="ml-auto size-4 shrink-0" />
      </DropdownMenuTrigger>
      <DropdownMenuContent side={isMobile ? "bottom" : "right"} align="end" sideOffset={4} className="min-w-56 rounded-lg">
        <DropdownMenuLabel className="p-0 font-normal text-foreground">
          <div className="flex items-center gap-2 px-1 py-1.5">
            <Avatar />
            <Identity user={user} />
          </div>
        </DropdownMenuLabel>
        <DropdownMenuSeparator />
        {isLoggedIn ? (
          <>
            <DropdownMenuItem>
              <UserCircle />
              Account
            </DropdownMenuItem>
            <DropdownMenuItem>
              <CreditCard />
              Billing
            </DropdownMenuItem>
            <DropdownMenuItem>
              <Bell />
              Notifications
            </DropdownMenuItem>
            <DropdownMenuSeparator />
            <DropdownMenuItem onSelect={onLogout}>
              <LogOut />
              Log out
            </DropdownMenuItem>
          </>
        ) : (
          <DropdownMenuItem onSelect={onLogin}>
            <LogIn />
            Log in
          </DropdownMenuItem>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
