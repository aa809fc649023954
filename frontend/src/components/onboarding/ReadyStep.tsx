// The last step: records the setup and hands over to the workspace.
import { useState } from "react";
import { Loader2, Rocket } from "lucide-react";
import { Logo } from "../Logo";
import { Button } from "../ui/button";

export interface ReadyStepProps {
  workspacePath: string;
  /** Records the setup; a rejection keeps the user here with its message. */
  onLaunch: () => Promise<void>;
}

export function ReadyStep({ workspacePath, onLaunch }: ReadyStepProps) {
  const [working, setWorking] = useState(false);
  const [error, setError] = useState("");

  const launch = async () => {
    setWorking(true);
    setError("");
    try {
      await onLaunch();
    } catch (err) {
      setError(`Could not finish setup: ${(err instanceof Error && err.message) || String(err)}`);
      setWorking(false);
    }
  };

  return (
    <div className="flex h-full flex-col items-center justify-center gap-8 px-8 pb-16 text-center">
      <Logo size="3.5rem" lockup />
      <div className="flex animate-card-fade-up flex-col items-center gap-3">
        <h1 className="text-3xl font-extrabold tracking-tight">You're all set!</h1>
        <p className="text-muted-foreground">
          Your workspace is ready at{" "}
          <code className="rounded-md bg-pink/10 px-1.5 py-0.5 font-mono text-xs text-pink" data-testid="ready-path">
            {workspacePath}
          </code>
        </p>
      </div>
      <Button className="h-12 rounded-lg px-8 text-base" disabled={working} onClick={() => void launch()}>
        {working ? <Loader2 className="animate-spin" aria-hidden /> : <Rocket aria-hidden />}
        Launch quillet
      </Button>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
    </div>
  );
}
