// The frame profile in the window: a graph of the last passes' times with the 16.7 ms line, the
// milliseconds of each zone in the last pass and the worst of the last second, script memory and gl
// calls. Shown with the flag profile_overlay, or toggled by F3 in development mode.
#pragma once

class TableauFrame;

// Once at start-up: adds the overlay's frame to the tableau, above the performance bar.
void CreateProfileOverlay(TableauFrame* tableau);
// Each pass, before the profiler's pass begins: F3 in development mode shows or hides it.
void ProfileOverlayKeys();
