// First-run setup: seven steps, forward only, from the welcome to a recorded
// setup handed over to the main workspace.
import { useState } from "react";
import { CompleteOnboarding, SavePreference } from "../backend/app";
import type { OnboardingResult } from "../lib/handOver";
import { DependencyScreen } from "./DependencyScreen";
import { AIToolStep } from "./onboarding/AIToolStep";
import { ReadyStep } from "./onboarding/ReadyStep";
import { SafetyStep } from "./onboarding/SafetyStep";
import { StepIndicator } from "./onboarding/StepIndicator";
import { TermsStep } from "./onboarding/TermsStep";
import { WelcomeStep } from "./onboarding/WelcomeStep";
import { WorkspaceStep } from "./onboarding/WorkspaceStep";

export const WIZARD_STEPS = [
  { id: "welcome", label: "Welcome" },
  { id: "terms", label: "Terms" },
  { id: "safety", label: "Safety" },
  { id: "dependencies", label: "Tools" },
  { id: "ai-tools", label: "AI" },
  { id: "working-directory", label: "Workspace" },
  { id: "done", label: "Ready" },
] as const;

export type WizardStep = (typeof WIZARD_STEPS)[number]["id"];

export interface OnboardingWizardProps {
  /** Called once the setup has been recorded. */
  onComplete: (result: OnboardingResult) => void;
}

export function OnboardingWizard({ onComplete }: OnboardingWizardProps) {
  const [step, setStep] = useState<WizardStep>("welcome");
  const [selectedTools, setSelectedTools] = useState<string[]>([]);
  const [workspacePath, setWorkspacePath] = useState("");
  const [depsInstalling, setDepsInstalling] = useState(false);

  const finish = async () => {
    await CompleteOnboarding(workspacePath, selectedTools, depsInstalling);
    if (selectedTools.length > 0) await SavePreference("defaultClient", selectedTools[0]);
    onComplete({ workspacePath, depsInstalling, selectedTools });
  };

  let body;
  switch (step) {
    case "welcome":
      body = <WelcomeStep onNext={() => setStep("terms")} />;
      break;
    case "terms":
      body = <TermsStep onNext={() => setStep("safety")} />;
      break;
    case "safety":
      body = <SafetyStep onNext={() => setStep("dependencies")} />;
      break;
    case "dependencies":
      body = (
        <div className="mx-auto flex h-full w-full max-w-5xl flex-col gap-5 px-8 pb-8">
          <div className="flex flex-col items-center gap-1 text-center">
            <div className="text-xs font-semibold tracking-[0.2em] text-pink uppercase">Step 4 of 7</div>
            <h1 className="text-2xl font-extrabold tracking-tight">Set up your tools</h1>
            <p className="text-sm text-muted-foreground">The developer tools your AI assistant relies on, installed for you.</p>
          </div>
          <DependencyScreen
            showHeader={false}
            onComplete={() => setStep("ai-tools")}
            onContinueInBackground={() => {
              setDepsInstalling(true);
              setStep("ai-tools");
            }}
          />
        </div>
      );
      break;
    case "ai-tools":
      body = (
        <AIToolStep
          selectedTools={selectedTools}
          onSelectedToolsChange={setSelectedTools}
          depsInstalling={depsInstalling}
          onDepsInstallingChange={setDepsInstalling}
          onNext={() => setStep("working-directory")}
        />
      );
      break;
    case "working-directory":
      body = <WorkspaceStep path={workspacePath} onPathChange={setWorkspacePath} onNext={() => setStep("done")} />;
      break;
    case "done":
      body = <ReadyStep workspacePath={workspacePath} onLaunch={finish} />;
      break;
  }

  return (
    <div className="flex h-full flex-col bg-background" data-testid="onboarding" data-step={step}>
      <div className="h-[38px] shrink-0" data-window-drag aria-hidden />
      <StepIndicator steps={WIZARD_STEPS} current={step} />
      <main key={step} className="min-h-0 flex-1 animate-card-fade-up">
        {body}
      </main>
    </div>
  );
}
