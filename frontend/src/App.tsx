import { useEffect, useState } from "react";
import { GetVersion } from "./backend/app";

export function App() {
  const [version, setVersion] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    GetVersion().then(setVersion, (err: Error) => setError(err.message));
  }, []);

  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-2 bg-neutral-950 text-neutral-100">
      <h1 className="text-3xl font-semibold tracking-tight">quillet</h1>
      {version && <p data-testid="version" className="text-sm text-neutral-400">v{version}</p>}
      {error && <p role="alert" className="text-sm text-red-400">{error}</p>}
    </main>
  );
}
