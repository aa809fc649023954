import { ArrowRight } from "lucide-react";
import { Logo } from "../Logo";
import { Button } from "../ui/button";

export function WelcomeStep({ onNext }: { onNext: () => void }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-8 px-8 pb-16 text-center">
      <Logo size="4.5rem" lockup blink />
      <div className="flex max-w-xl animate-card-fade-up flex-col gap-3">
        <h1 className="text-3xl font-extrabold tracking-tight">You haven't experienced AI quite like this.</h1>
        <p className="text-base text-muted-foreground">
          Quillet brings developer-grade AI and automation to everyday users, with guardrails to help keep your files safe.
        </p>
      </div>
      <Button className="h-12 animate-card-fade-up rounded-lg px-8 text-base [animation-delay:120ms]" onClick={onNext}>
        Get Started
        <ArrowRight aria-hidden />
      </Button>
    </div>
  );
}
