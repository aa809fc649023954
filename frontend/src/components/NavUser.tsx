// The account block at the foot of the sidebar. Sign-in comes with the
// account screens; until then this slot stays empty rather than pretend a
// signed-in or signed-out state it cannot know.
export function NavUser() {
  return null;
}
