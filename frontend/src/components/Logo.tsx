// The product mark: a pink chevron, then a "q" standing on a pink bar (the
// prompt's cursor), then optionally the rest of the name.
import { cn } from "../lib/utils";

export interface LogoProps {
  /** Any CSS length; everything scales with it. */
  size?: string;
  /** Adds the wordmark so the mark reads as the product name. */
  lockup?: boolean;
  /** Blinks the bar like a terminal cursor. */
  blink?: boolean;
  className?: string;
}

export function Logo({ size = "24px", lockup = false, blink = false, className }: LogoProps) {
  return (
    <span
      role="img"
      aria-label="quillet"
      className={cn("inline-flex items-baseline font-logo leading-none whitespace-nowrap select-none", className)}
      style={{ fontSize: size }}
    >
      <span aria-hidden className="inline-block text-pink" style={{ transform: "scaleX(0.7)", transformOrigin: "center" }}>
        &gt;
      </span>
      <span aria-hidden className="inline-flex flex-col items-center text-logo-b">
        <span>q</span>
        <span
          data-logo-bar
          className={cn("block bg-pink", blink && "animate-logo-blink")}
          style={{ width: "0.55em", height: "max(0.07em, 2px)" }}
        />
      </span>
      {lockup && (
        <span aria-hidden className="text-logo-b">
          uillet
        </span>
      )}
    </span>
  );
}
