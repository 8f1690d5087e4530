#pragma once

// A window that takes the whole free area of its screen (the screen less the desktop's
// panels) with its frame: the title bar and the borders that the window manager draws stand
// on the screen too, so that nothing of the window is cut at the bottom.

class QWidget;

// Sizes and places the top-level Window so. The frame of a window is known only once the
// window manager has framed it: until then the frame of the window it belongs to (framed by
// the same window manager) stands for it; each time the window gets a frame of other
// measures, it is fitted again. A window the user has moved or sized keeps what he chose as
// long as its frame stays the same.
void FillScreenWithFrame(QWidget *Window);
