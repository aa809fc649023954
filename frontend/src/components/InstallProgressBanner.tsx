// Progress strip for a background tool install. Its body lands with the
// dependency install screens; AppRoot already places it and follows the queue.
export interface InstallProgressBannerProps {
  onComplete: () => void;
}

export function InstallProgressBanner(_props: InstallProgressBannerProps) {
  return null;
}
