// The developer-tool installer shown in place of the terminals. The install
// screens land here; until then it names what is missing and that the
// installer is not part of this build.
import { useEffect, useState } from "react";
import { AreDepsReady } from "../backend/app";
import { Button } from "./ui/button";

export function DependencyScreen({ onClose }: { onClose: () => void }) {
  const [missing, setMissing] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    AreDepsReady().then(
      (status) => live && setMissing(status?.missing ?? []),
      (err: Error) => live && setError(err.message),
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <div className="flex h-full flex-col items-center justify-center gap-4 p-8 text-center" data-testid="dependency-screen">
      <h2 className="text-lg font-semibold">Missing developer tools</h2>
      {error && <p role="alert" className="text-sm text-destructive">{error}</p>}
      {missing && (
        <p className="max-w-md text-sm text-muted-foreground">
          {missing.length > 0 ? `Not found on this machine: ${missing.join(", ")}.` : "Every developer tool is installed."} The
          installer is not included in this build.
        </p>
      )}
      <Button variant="secondary" onClick={onClose}>
        Back to terminals
      </Button>
    </div>
  );
}
