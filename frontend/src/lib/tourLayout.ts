// Geometry of the highlight tour: the cut-out around the target and where the
// callout goes so it stays on screen.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const CALLOUT_WIDTH = 320;
/** Room the callout needs to the right of a target (its width plus gaps). */
const RIGHT_SIDE_ROOM = 380;

export function cutoutFor(target: Rect): Rect {
  return { left: target.left - 6, top: target.top - 4, width: target.width + 12, height: target.height + 8 };
}

export interface CalloutPlacement {
  side: "right" | "below";
  left: number;
  top: number;
}

export function calloutFor(target: Rect, windowWidth: number): CalloutPlacement {
  const right = target.left + target.width;
  if (right + RIGHT_SIDE_ROOM > windowWidth) {
    return { side: "below", left: Math.max(16, target.left - 60), top: target.top + target.height + 16 };
  }
  return { side: "right", left: right + 24, top: target.top - 8 };
}
