// The skills catalogue view. Its catalogue, install and removal screens land
// here; until then the view says so rather than show an empty catalogue.
export interface SkillsPageProps {
  prerequisitesReady?: boolean;
  prerequisitesInstalling?: boolean;
  onFixDeps?: () => void;
  onRunInNewTab?: (command: string) => void;
}

export function SkillsPage(_props: SkillsPageProps) {
  return (
    <div className="mx-auto flex max-w-2xl flex-col gap-2 py-6" data-testid="skills-page">
      <h1 className="text-2xl font-semibold tracking-tight">Skills</h1>
      <p className="animate-card-fade-up text-sm text-muted-foreground">The skills catalogue is not included in this build.</p>
    </div>
  );
}
