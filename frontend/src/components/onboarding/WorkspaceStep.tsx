// Confirms the folder new terminals and AI sessions start in, creating it when absent.
import { useEffect, useState } from "react";
import { FolderOpen, Loader2 } from "lucide-react";
import { CreateDirectory, DirectoryExists, GetHomeDir } from "../../backend/app";
import { Button } from "../ui/button";
import { StepHeading } from "./StepHeading";

export interface WorkspaceStepProps {
  path: string;
  onPathChange: (path: string) => void;
  onNext: () => void;
}

export function WorkspaceStep({ path, onPathChange, onNext }: WorkspaceStepProps) {
  const [error, setError] = useState("");
  const [working, setWorking] = useState(false);

  useEffect(() => {
    if (path !== "") return;
    let live = true;
    GetHomeDir().then(
      (home) => live && home && onPathChange(`${home.replace(/\/+$/, "")}/quillet`),
      (err: Error) => live && setError(err?.message || "Could not determine the default workspace path"),
    );
    return () => {
      live = false;
    };
    // Filled once, when the step opens without a path.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const next = async () => {
    const trimmed = path.trim();
    if (trimmed === "") {
      setError("Could not determine the default workspace path");
      return;
    }
    setError("");
    setWorking(true);
    try {
      if (!(await DirectoryExists(trimmed))) await CreateDirectory(trimmed);
      onPathChange(trimmed);
      onNext();
    } catch (err) {
      setError((err instanceof Error && err.message) || "Failed to create directory");
    } finally {
      setWorking(false);
    }
  };

  return (
    <div className="flex h-full flex-col items-center justify-center gap-8 px-8 pb-16">
      <StepHeading icon={FolderOpen} title="Your workspace">
        New terminals and AI chats start in this folder.
      </StepHeading>
      <div className="w-full max-w-lg animate-card-fade-up rounded-xl border border-border bg-card p-5 shadow-sm">
        <div className="text-[11px] font-semibold tracking-widest text-muted-foreground uppercase">Default workspace</div>
        <div className="mt-2 font-mono text-sm break-all" data-testid="workspace-path">
          {path || "\u00a0"}
        </div>
        {error && (
          <p role="alert" className="mt-2 text-sm text-destructive">
            {error}
          </p>
        )}
      </div>
      <Button className="h-11 px-8" disabled={working} onClick={() => void next()}>
        {working && <Loader2 className="animate-spin" aria-hidden />}
        Continue
      </Button>
    </div>
  );
}
