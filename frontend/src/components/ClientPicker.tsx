// Picks which AI client "New Chat" launches.
import { MessagesSquare } from "lucide-react";
import { CLIENTS, type ClientId } from "../stores/clientStore";
import { cn } from "../lib/utils";
import { Button } from "./ui/button";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "./ui/dropdown-menu";

export function ClientPicker({
  selected,
  dark,
  onChange,
  onOpenChat,
}: {
  selected: ClientId;
  dark: boolean;
  onChange: (id: ClientId) => void;
  /** Opens a structured chat with Claude instead of a terminal tab. */
  onOpenChat?: () => void;
}) {
  const current = CLIENTS.find((c) => c.id === selected) ?? CLIENTS[0];
  // The marks are drawn light-on-dark; inverted they stay readable on the light theme.
  const logoClass = cn("size-4 rounded-full", !dark && "invert");
  return (
    <DropdownMenu>
      <DropdownMenuTrigger asChild>
        <Button variant="outline" size="icon" className="size-9" aria-label={`AI client: ${current.name}`} data-testid="client-picker">
          <img src={current.logo} alt="" className={logoClass} draggable={false} />
        </Button>
      </DropdownMenuTrigger>
      <DropdownMenuContent align="start" className="w-48">
        <DropdownMenuLabel>AI Client</DropdownMenuLabel>
        <DropdownMenuSeparator />
        {CLIENTS.map((client) => (
          <DropdownMenuItem
            key={client.id}
            onSelect={() => onChange(client.id)}
            className={cn(client.id === selected && "bg-accent font-medium text-accent-foreground")}
            data-selected={client.id === selected}
          >
            <img src={client.logo} alt="" className={logoClass} draggable={false} />
            {client.name}
          </DropdownMenuItem>
        ))}
        {onOpenChat && (
          <>
            <DropdownMenuSeparator />
            <DropdownMenuItem onSelect={onOpenChat} data-testid="open-chat-preview">
              <MessagesSquare className="size-4" />
              Chat (preview)
            </DropdownMenuItem>
          </>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
