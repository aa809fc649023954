import { FolderLock, ShieldCheck, Trash2, WandSparkles } from "lucide-react";
import { platformWords } from "../../lib/platformWords";
import { Button } from "../ui/button";
import { StepHeading } from "./StepHeading";

export function safetyCards(computers = platformWords().computers) {
  return [
    {
      icon: Trash2,
      title: "Deletions go to Trash, not the void",
      text: "When the AI removes a file, it lands in your Trash so you can recover it.",
    },
    {
      icon: FolderLock,
      title: "System files stay off-limits",
      text: `The AI works inside your project folder. ${computers} system files are restricted.`,
    },
    {
      icon: WandSparkles,
      title: "Risky operations are auto-corrected",
      text: "If the AI tries to overwrite or destroy a file, quillet steps in with a safer alternative.",
    },
  ];
}

export function SafetyStep({ onNext }: { onNext: () => void }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-8 overflow-y-auto px-8 pb-12">
      <StepHeading icon={ShieldCheck} title="Your files have a safety net">
        quillet helps protect your local files so accidental deletions don't have to be permanent.
      </StepHeading>
      <div className="flex w-full max-w-xl flex-col gap-3">
        {safetyCards().map(({ icon: Icon, title, text }, i) => (
          <div
            key={title}
            className="flex animate-card-fade-up items-start gap-4 rounded-xl border border-border bg-card p-4 shadow-sm"
            style={{ animationDelay: `${100 * (i + 1)}ms` }}
          >
            <div className="flex size-10 shrink-0 items-center justify-center rounded-lg bg-muted">
              <Icon className="size-5 text-pink-muted" aria-hidden />
            </div>
            <div>
              <div className="font-semibold">{title}</div>
              <div className="text-sm text-muted-foreground">{text}</div>
            </div>
          </div>
        ))}
      </div>
      <Button className="h-11 px-8" onClick={onNext}>
        Continue
      </Button>
    </div>
  );
}
