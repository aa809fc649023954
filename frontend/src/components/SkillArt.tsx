// The card drawings of the Skills view: one 300×200 scene per catalogue skill, coloured through
// its own token family so both themes can retune them.
import { Sparkles } from "lucide-react";
import type { ReactNode } from "react";

function Scene({ label, children }: { label: string; children: ReactNode }) {
  return (
    <svg viewBox="0 0 300 200" className="block h-auto w-full" role="img" aria-label={label}>
      {children}
    </svg>
  );
}

const DRAWINGS: Record<string, () => ReactNode> = {
  google: () => (
    <Scene label="A mail client">
      <rect width="300" height="200" fill="var(--skill-gw-bg)" />
      <rect x="30" y="28" width="240" height="150" rx="10" fill="var(--skill-gw-panel)" />
      <rect x="30" y="28" width="62" height="150" rx="10" fill="var(--skill-gw-side)" />
      {["var(--skill-gw-red)", "var(--skill-gw-blue)", "var(--skill-gw-yellow)", "var(--skill-gw-green)"].map(
        (color, i) => (
          <g key={color}>
            <circle cx="114" cy={56 + i * 32} r="9" fill={color} />
            <rect x="132" y={50 + i * 32} width={110 - i * 14} height="6" rx="3" fill="var(--skill-gw-line)" />
            <rect x="132" y={60 + i * 32} width={70 + i * 8} height="4" rx="2" fill="var(--skill-gw-faint)" />
          </g>
        ),
      )}
      {[0, 1, 2].map((i) => (
        <rect key={i} x="42" y={48 + i * 20} width="38" height="6" rx="3" fill="var(--skill-gw-faint)" />
      ))}
    </Scene>
  ),
  "market-data": () => (
    <Scene label="A bar chart with a rising line">
      <rect width="300" height="200" fill="var(--skill-md-bg)" />
      {[40, 62, 54, 84, 76, 108, 126].map((h, i) => (
        <rect key={i} x={44 + i * 32} y={168 - h} width="20" height={h} rx="4" fill="var(--skill-md-bar)" />
      ))}
      <polyline
        points="54,120 86,100 118,108 150,78 182,86 214,52 246,36"
        fill="none"
        stroke="var(--skill-md-line)"
        strokeWidth="4"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
      <circle cx="246" cy="36" r="6" fill="var(--skill-md-line)" />
      <line x1="36" y1="170" x2="270" y2="170" stroke="var(--skill-md-axis)" strokeWidth="2" />
    </Scene>
  ),
  "pdf-tools": () => (
    <Scene label="A page with a highlighted line">
      <rect width="300" height="200" fill="var(--skill-pdf-bg)" />
      <path d="M100 20h80l30 30v130H100z" fill="var(--skill-pdf-page)" />
      <path d="M180 20v30h30z" fill="var(--skill-pdf-fold)" />
      {[0, 1, 2, 3, 4, 5].map((i) => (
        <rect key={i} x="114" y={64 + i * 18} width={i === 4 ? 60 : 82} height="6" rx="3" fill="var(--skill-pdf-text)" />
      ))}
      <rect x="110" y="94" width="90" height="14" rx="3" fill="var(--skill-pdf-mark)" opacity="0.55" />
      <path d="M206 118l0 30 8-8 6 13 6-3-6-12 11-1z" fill="var(--skill-pdf-cursor)" />
    </Scene>
  ),
  "web-reader": () => (
    <Scene label="A browser window with a scanning beam">
      <rect width="300" height="200" fill="var(--skill-wr-bg)" />
      <rect x="40" y="30" width="220" height="144" rx="10" fill="var(--skill-wr-window)" />
      <rect x="40" y="30" width="220" height="24" rx="10" fill="var(--skill-wr-bar)" />
      {[0, 1, 2].map((i) => (
        <circle key={i} cx={56 + i * 12} cy="42" r="4" fill="var(--skill-wr-dot)" />
      ))}
      <rect x="60" y="70" width="100" height="10" rx="4" fill="var(--skill-wr-text)" />
      {[0, 1, 2, 3].map((i) => (
        <rect key={i} x="60" y={92 + i * 16} width={170 - i * 22} height="6" rx="3" fill="var(--skill-wr-faint)" />
      ))}
      <rect x="48" y="112" width="204" height="4" fill="var(--skill-wr-beam)" opacity="0.9" />
      <rect x="48" y="100" width="204" height="28" fill="var(--skill-wr-beam)" opacity="0.12" />
    </Scene>
  ),
  "tax-accounting": () => (
    <Scene label="A receipt with category bars">
      <rect width="300" height="200" fill="var(--skill-tax-bg)" />
      <path
        d="M70 24h90v150l-9-7-9 7-9-7-9 7-9-7-9 7-9-7-9 7-9-7-9 7z"
        fill="var(--skill-tax-paper)"
      />
      {[0, 1, 2, 3, 4].map((i) => (
        <rect key={i} x="82" y={44 + i * 20} width={i === 4 ? 40 : 66} height="6" rx="3" fill="var(--skill-tax-text)" />
      ))}
      {[70, 46, 96].map((w, i) => (
        <rect key={i} x="184" y={64 + i * 30} width={w / 1.3} height="16" rx="4" fill={`var(--skill-tax-bar-${i + 1})`} />
      ))}
    </Scene>
  ),
  "equity-research": () => (
    <Scene label="A table of figures">
      <rect width="300" height="200" fill="var(--skill-er-bg)" />
      <rect x="36" y="30" width="228" height="140" rx="8" fill="var(--skill-er-sheet)" />
      {[0, 1, 2, 3, 4].map((row) => (
        <g key={row}>
          <rect x="48" y={46 + row * 24} width="58" height="7" rx="3" fill="var(--skill-er-text)" />
          {[0, 1, 2].map((col) => (
            <rect
              key={col}
              x={126 + col * 44}
              y={46 + row * 24}
              width="30"
              height="7"
              rx="3"
              fill={(row + col) % 3 === 0 ? "var(--skill-er-down)" : "var(--skill-er-up)"}
            />
          ))}
        </g>
      ))}
    </Scene>
  ),
  "google-maps": () => (
    <Scene label="A map with a route and a pin">
      <rect width="300" height="200" fill="var(--skill-gm-land)" />
      <path d="M0 150q70-20 120 10t180-10v50H0z" fill="var(--skill-gm-water)" />
      <rect x="190" y="30" width="70" height="50" rx="10" fill="var(--skill-gm-park)" />
      <path d="M0 70h300M110 0v200M0 120l300-40" stroke="var(--skill-gm-street)" strokeWidth="8" />
      <path d="M40 170C80 120 140 130 150 96s60-40 80-46" fill="none" stroke="var(--skill-gm-route)" strokeWidth="4" strokeDasharray="8 6" />
      <path d="M230 20a16 16 0 0 1 16 16c0 12-16 28-16 28s-16-16-16-28a16 16 0 0 1 16-16z" fill="var(--skill-gm-pin)" />
      <circle cx="230" cy="36" r="5" fill="var(--skill-gm-land)" />
    </Scene>
  ),
};

export function SkillArt({ id }: { id: string }) {
  const draw = DRAWINGS[id];
  if (!draw) {
    return (
      <div className="flex h-32 items-center justify-center bg-muted/40" data-testid="skill-art-fallback">
        <Sparkles className="size-10 text-muted-foreground/40" aria-hidden />
      </div>
    );
  }
  return <div className="overflow-hidden">{draw()}</div>;
}
