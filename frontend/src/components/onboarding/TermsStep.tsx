// Terms of Service: "I Accept" unlocks once the box has been read to its end.
import { useCallback, useEffect, useRef, useState } from "react";
import { ScrollText } from "lucide-react";
import { SavePreference } from "../../backend/app";
import { cn } from "../../lib/utils";
import { Button } from "../ui/button";
import { StepHeading } from "./StepHeading";
import { TERMS_EFFECTIVE, TERMS_SECTIONS, TERMS_TITLE } from "./termsOfService";

/** Slack at the end of the box: the last line counts as read within this many pixels. */
const END_SLACK_PX = 20;

export function reachedEnd(box: { scrollTop: number; clientHeight: number; scrollHeight: number }): boolean {
  return box.scrollTop + box.clientHeight >= box.scrollHeight - END_SLACK_PX;
}

export function TermsStep({ onNext }: { onNext: () => void }) {
  const [read, setRead] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  const check = useCallback(() => {
    if (box.current && reachedEnd(box.current)) setRead(true);
  }, []);
  // A window tall enough to show everything has nothing to scroll.
  useEffect(check, [check]);

  const accept = () => {
    SavePreference("termsAcceptedAt", new Date().toISOString()).catch(() => {});
    onNext();
  };

  return (
    <div className="flex h-full min-h-0 flex-col items-center gap-5 px-8 pb-8">
      <StepHeading icon={ScrollText} title="Terms of Service" compact>
        Please review and accept the Terms of Service to continue.
      </StepHeading>
      <div
        ref={box}
        onScroll={check}
        data-testid="terms-box"
        className="min-h-0 w-full max-w-[42rem] flex-1 overflow-y-auto rounded-xl border border-border bg-card px-6 py-5 text-sm leading-relaxed shadow-sm [scrollbar-width:thin]"
      >
        <h2 className="text-base font-bold">{TERMS_TITLE}</h2>
        <p className="mb-4 text-xs text-muted-foreground">{TERMS_EFFECTIVE}</p>
        {TERMS_SECTIONS.map((s) => (
          <section key={s.title} className="mb-4">
            <h3 className="mb-1 font-semibold">{s.title}</h3>
            <p className="text-muted-foreground">{s.text}</p>
          </section>
        ))}
      </div>
      <div className="flex flex-col items-center gap-2">
        <p className={cn("h-4 animate-pulse text-xs text-muted-foreground", read && "invisible")}>
          {read ? "" : "Scroll to the bottom to accept"}
        </p>
        <Button className={cn("h-11 px-10 transition-opacity", "disabled:opacity-30")} disabled={!read} onClick={accept}>
          I Accept
        </Button>
      </div>
    </div>
  );
}
