// First-run setup. The guided wizard (tools, AI clients, workspace) lands
// here; until it does, the page says plainly that setup must be finished
// before the workspace opens instead of faking a completed setup.
import { AppVersion } from "./AppVersion";
import { Logo } from "./Logo";

export interface OnboardingWizardProps {
  /** Called once the wizard has recorded a completed setup. */
  onComplete: (result: { showTour: boolean }) => void;
}

export function OnboardingWizard(_props: OnboardingWizardProps) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-6 p-8 text-center" data-testid="onboarding">
      <Logo size="3.5rem" lockup blink />
      <div className="max-w-md animate-card-fade-up space-y-2">
        <h1 className="text-xl font-semibold">Setup is not finished yet</h1>
        <p className="text-sm text-muted-foreground">
          quillet opens its workspace once the developer tools and an AI assistant (Claude Code or Codex) are installed.
          The guided setup is not included in this build.
        </p>
      </div>
      <AppVersion />
    </div>
  );
}
