// The page's own primary selection: the text last selected in any terminal, pasted by a middle
// click into any terminal, as X11 and Wayland terminals do. Scripts cannot read the desktop's
// primary selection; where the web view pastes it by itself on a middle click, that paste is
// used, and this text is the answer everywhere else (a browser on another machine, a web view
// without one). Selecting also hands the text to the desktop's primary selection through the
// widget's own text area, where the web view supports that.

let text = "";

/** Remembers a new selection; an emptied selection keeps the last text, as desktops do. */
export function setPrimarySelection(selected: string): void {
  if (selected !== "") text = selected;
}

export function primarySelection(): string {
  return text;
}
