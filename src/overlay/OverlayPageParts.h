/*
 * Declares the fixed style and script texts that generateOverlayHTML joins with the generated
 * parts.
 */
#pragma once

namespace jukora::overlay::detail {

// extern matters here: a const pointer at namespace scope is otherwise private to its source file,
// and the page code could not link to it.
extern const char *const kPageReset;
extern const char *const kPageKeyframes;
extern const char *const kPageAnimations;
extern const char *const kPageTextStyles;
extern const char *const kPageAmbient;
// Handles events from the socket or from a direct call to __jkHandleEvent. showWidget drops a
// pending hide timer, removes "visible", reads offsetWidth and adds the class again; without that
// read the browser could merge both changes and not restart the animation. A duration of 0 starts
// no timer, so the card stays. A closed socket is opened again after 3 seconds. Dragged positions
// are clamped to 2 to 98 percent and then rounded to steps of 2.5, so 33.4 is reported as 32.5; a
// scale of 1.23 becomes 1.25.
extern const char *const kPageScript;

} // namespace jukora::overlay::detail
