// What the workspace boundary means on this computer, shown under its switch.
import type { BoundaryInfo } from "../backend/types";

export function BoundaryDetails({ info }: { info: BoundaryInfo }) {
  const places = info.places ?? [];
  return (
    <div className="flex flex-col gap-1 px-4 text-xs text-muted-foreground" data-testid="boundary-details">
      {places.length > 0 && (
        <p>
          AI tools may also write to: <span className="break-words font-mono">{places.join(", ")}</span>
        </p>
      )}
      <p>Turning the boundary on or off changes new AI sessions; sessions already running keep what they started with.</p>
      {info.unavailable && <p className="text-amber-500">{info.unavailable}</p>}
      {!info.unavailable && info.shortfall && <p className="text-amber-500">{info.shortfall}</p>}
    </div>
  );
}
