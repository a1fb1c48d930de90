// The fixed parts of the overlay page's style sheet and its script.
#include "OverlayPageParts.h"

namespace jukora::overlay::detail {

// Written ahead of the other rules as their base. border-box makes padding and border count
// towards a card's width: at the 520px maximum, 36px of side padding and a 2px border leave 480px
// for content. The transparent background leaves the page see-through where no card is drawn.
// overflow: hidden prevents scroll bars when a card starts its entry outside the page or is
// dragged to an edge. The full height gives percentage positions the whole window to refer to.
const char *const kPageReset = R"CSS(
* { margin:0; padding:0; box-sizing:border-box; }
html, body { width:100%; height:100%; overflow:hidden; background:transparent; }
)CSS";

// Defines the movements by name; kPageAnimations uses the entry ones and kPageAmbient the jkAmb
// ones, so a renamed keyframe silently stops its animation. Where a last frame leaves out opacity,
// as in jkZoomIn, the browser runs towards the element's own value, which is 1. Frames that turn
// an element around an edge repeat transform-origin so that it does not drift between them. The
// endless effects return to their start or end unseen: jkAmbHue closes a full circle of 360
// degrees, and jkAmbRing has faded to 0 before it jumps back.
const char *const kPageKeyframes = R"CSS(
@keyframes jkSlideRight { from { opacity:0; transform:translateX(50px); } to { opacity:1; transform:translateX(0); } }
@keyframes jkSlideLeft { from { opacity:0; transform:translateX(-50px); } to { opacity:1; transform:translateX(0); } }
@keyframes jkSlideTop { from { opacity:0; transform:translateY(-40px); } to { opacity:1; transform:translateY(0); } }
@keyframes jkSlideBottom { from { opacity:0; transform:translateY(40px); } to { opacity:1; transform:translateY(0); } }
@keyframes jkFade { from { opacity:0; } to { opacity:1; } }
@keyframes jkZoomIn { from { opacity:0; transform:scale(0.6); } 70% { opacity:1; transform:scale(1.04); } to { transform:scale(1); } }
@keyframes jkZoomPop { from { opacity:0; transform:scale(1.5); } 60% { opacity:1; transform:scale(0.97); } to { transform:scale(1); } }
@keyframes jkBounce { 0% { opacity:0; transform:scale(0.3) translateY(30px); } 55% { opacity:1; transform:scale(1.08) translateY(-6px); } 75% { transform:scale(0.96) translateY(3px); } 90% { transform:scale(1.02) translateY(-1px); } to { transform:scale(1) translateY(0); } }
@keyframes jkElastic { 0% { opacity:0; transform:translateX(70px) scaleX(0.4); } 40% { opacity:1; transform:translateX(-12px) scaleX(1.06); } 60% { transform:translateX(6px) scaleX(0.98); } 80% { transform:translateX(-3px) scaleX(1.01); } to { transform:translateX(0) scaleX(1); } }
@keyframes jkPerspective { from { opacity:0; transform:perspective(700px) rotateX(-55deg) translateY(-20px); transform-origin:top center; } to { opacity:1; transform:perspective(700px) rotateX(0deg) translateY(0); transform-origin:top center; } }
@keyframes jkFlipSide { from { opacity:0; transform:perspective(700px) rotateY(-70deg) translateX(-20px); } to { opacity:1; transform:perspective(700px) rotateY(0deg) translateX(0); } }
@keyframes jkSwingIn { 0% { opacity:0; transform:perspective(500px) rotateY(-80deg); transform-origin:left center; } 55% { opacity:1; transform:perspective(500px) rotateY(12deg); transform-origin:left center; } 75% { transform:perspective(500px) rotateY(-6deg); transform-origin:left center; } 90% { transform:perspective(500px) rotateY(3deg); transform-origin:left center; } to { transform:perspective(500px) rotateY(0deg); transform-origin:left center; } }
@keyframes jkGlitch { 0% { opacity:0; transform:translateX(0); clip-path:inset(40% 0 55% 0); } 8% { transform:translateX(-5px); clip-path:inset(5% 0 88% 0); filter:hue-rotate(90deg); } 16% { transform:translateX(5px); clip-path:inset(78% 0 8% 0); filter:hue-rotate(-90deg); } 24% { transform:translateX(-3px); clip-path:inset(25% 0 60% 0); filter:hue-rotate(45deg); } 32% { transform:translateX(3px); clip-path:inset(55% 0 30% 0); filter:hue-rotate(0); } 45% { opacity:0.8; transform:translateX(-1px); clip-path:inset(0 0 0 0); } 55% { opacity:1; transform:translateX(1px); clip-path:inset(0 0 0 0); } 65% { transform:translateX(-1px); } 80% { transform:translateX(0); } to { opacity:1; transform:translateX(0); clip-path:inset(0 0 0 0); filter:none; } }
@keyframes jkNeonFlicker { 0% { opacity:0; } 5% { opacity:0.9; filter:brightness(2); } 8% { opacity:0; filter:brightness(1); } 13% { opacity:0.85; filter:brightness(1.8); } 17% { opacity:0; } 23% { opacity:0.7; filter:brightness(1.5); } 27% { opacity:0; filter:brightness(1); } 36% { opacity:1; filter:brightness(1.6); } 42% { opacity:0.5; } 48% { opacity:1; filter:brightness(1.2); } 55% { opacity:0.85; } 65% { opacity:1; filter:brightness(1); } to { opacity:1; filter:brightness(1); } }
@keyframes jkScanline { from { opacity:1; clip-path:inset(0 100% 0 0); } to { opacity:1; clip-path:inset(0 0% 0 0); } }
@keyframes jkWipeTop { from { opacity:1; clip-path:inset(0 0 100% 0); } to { opacity:1; clip-path:inset(0 0 0% 0); } }
@keyframes jkPixelFade { 0% { opacity:0; filter:blur(12px) contrast(3) saturate(2); } 40% { opacity:0.6; filter:blur(4px) contrast(1.8) saturate(1.5); } 70% { opacity:0.9; filter:blur(1px) contrast(1.1) saturate(1); } to { opacity:1; filter:blur(0) contrast(1) saturate(1); } }
@keyframes jkTypewriter { from { opacity:0; letter-spacing:1.2em; filter:blur(4px); } 50% { opacity:0.8; letter-spacing:0.1em; filter:blur(1px); } to { opacity:1; letter-spacing:normal; filter:blur(0); } }
@keyframes jkAmbGlow { 0%, 100% { opacity:.32; } 50% { opacity:.92; } }
@keyframes jkAmbHue { from { filter:hue-rotate(0deg); } to { filter:hue-rotate(360deg); } }
@keyframes jkAmbRing { 0% { opacity:.7; transform:scale(1); } 100% { opacity:0; transform:scale(1.12); } }
@keyframes jkAmbFire { 0%, 100% { opacity:.6; box-shadow:0 -2px 16px 2px rgba(255,120,20,.55), 0 0 26px 4px rgba(255,50,0,.30); } 25% { opacity:.95; } 50% { opacity:.7; box-shadow:0 -4px 22px 3px rgba(255,150,30,.70), 0 0 32px 6px rgba(255,70,0,.40); } 75% { opacity:.9; } }
@keyframes jkAmbShimmer { 0% { transform:translateX(-160%) skewX(-18deg); } 55%, 100% { transform:translateX(420%) skewX(-18deg); } }
)CSS";

// "visible" switches the card from display: none to block and starts the animation that the body
// class selects. "both" applies the first frame at once and holds the last one afterwards. Taking
// the class away hides the card immediately, since there is no exit animation. A curve value above
// 1, such as 1.2, lets the movement overshoot its target slightly before it settles. steps(1) on
// glitch and neon holds each frame until the next is due, which gives hard jumps instead of smooth
// changes. The slugs must match those of animationSlug.
const char *const kPageAnimations = R"CSS(
.widget.visible { display:block; }
body.anim-slide-rechts .widget.visible { animation: jkSlideRight 0.45s cubic-bezier(0.34,1.2,0.64,1) both; }
body.anim-slide-links .widget.visible { animation: jkSlideLeft 0.45s cubic-bezier(0.34,1.2,0.64,1) both; }
body.anim-slide-oben .widget.visible { animation: jkSlideTop 0.45s cubic-bezier(0.34,1.2,0.64,1) both; }
body.anim-slide-unten .widget.visible { animation: jkSlideBottom 0.45s cubic-bezier(0.34,1.2,0.64,1) both; }
body.anim-einblenden .widget.visible { animation: jkFade 0.5s ease both; }
body.anim-zoom-einfahren .widget.visible { animation: jkZoomIn 0.5s cubic-bezier(0.34,1.3,0.64,1) both; }
body.anim-zoom-herausspringen .widget.visible { animation: jkZoomPop 0.45s cubic-bezier(0.22,1.0,0.36,1) both; }
body.anim-bounce .widget.visible { animation: jkBounce 0.65s cubic-bezier(0.68,-0.4,0.27,1.55) both; }
body.anim-elastisch .widget.visible { animation: jkElastic 0.6s cubic-bezier(0.68,-0.4,0.27,1.55) both; }
body.anim-3d-klappen .widget.visible { animation: jkPerspective 0.5s ease-out both; }
body.anim-3d-flip .widget.visible { animation: jkFlipSide 0.5s ease-out both; }
body.anim-pendel-schwung .widget.visible { animation: jkSwingIn 0.65s ease-out both; }
body.anim-glitch .widget.visible { animation: jkGlitch 0.55s steps(1) both; }
body.anim-neon-flackern .widget.visible { animation: jkNeonFlicker 0.7s steps(1) both; }
body.anim-scanline-wipe .widget.visible { animation: jkScanline 0.4s linear both; }
body.anim-wipe-von-oben .widget.visible { animation: jkWipeTop 0.4s linear both; }
body.anim-pixel-auflosung .widget.visible { animation: jkPixelFade 0.55s ease both; }
body.anim-schreibmaschine .widget.visible { animation: jkTypewriter 0.6s ease both; }
)CSS";

// Takes fonts, sizes and colours from the theme variables, apart from the vote colours, which are
// fixed. The red background of the bar stands for the votes against, and the green fill covers the
// share in favour: the script sets its width, so 30 up and 10 down give 75%. Without votes the
// script uses 50, the same as the starting width here, so the bar does not jump. style-counter
// hides the bar alone; the counts below it remain.
const char *const kPageTextStyles = R"CSS(
.widget-label { font-family:var(--font-meta); font-size:var(--sz-meta); color:var(--primary); text-transform:uppercase; letter-spacing:0.1em; margin-bottom:4px; }
.widget-title { font-family:var(--font-title); font-size:var(--sz-title); color:var(--text); line-height:1.2; }
.widget-artist { font-family:var(--font-body); font-size:var(--sz-body); color:var(--secondary); margin-top:2px; }
.widget-meta { font-family:var(--font-meta); font-size:var(--sz-meta); color:var(--accent); margin-top:6px; }
.widget-content { font-family:var(--font-body); font-size:var(--sz-body); color:var(--text); line-height:1.4; }
.np-votes { margin-top:8px; font-family:var(--font-meta); font-size:var(--sz-meta); }
.np-vote-bar { height:6px; border-radius:4px; overflow:hidden; background:rgba(255,90,90,0.55); margin-bottom:4px; }
.np-vote-fill { height:100%; width:50%; background:#34D058; border-radius:4px 0 0 4px; transition: width 0.45s ease; }
.np-vote-counts { display:flex; flex-direction:row; gap:14px; }
.np-up { color:#34D058; font-weight:600; }
.np-down { color:#FF6B6B; font-weight:600; }
.np-votes.style-counter .np-vote-bar { display: none; }
)CSS";

// The effects run on a ::after layer because the card's own animation property already holds the
// entry animation, which a second one would replace. The layer copies the card's corners and lets
// the mouse through, so dragging in the preview still works. max(var(--border-w), 2px) keeps the
// ring visible in a theme with a border of 0. The shimmer band is 45% of the card wide and travels
// to 420% of its own width, that is 189% of the card; overflow: hidden cuts it off outside. It
// moves for 55% of the 3.4s, about 1.9s, and then rests.
const char *const kPageAmbient = R"CSS(
body.ambient-glow-pulse .widget.visible::after, body.ambient-border-cycle .widget.visible::after,
body.ambient-pulse-ring .widget.visible::after, body.ambient-fire .widget.visible::after,
body.ambient-rainbow .widget.visible::after { content:''; position:absolute; inset:0; border-radius:inherit; pointer-events:none; }
body.ambient-glow-pulse .widget.visible::after { box-shadow: 0 0 calc(var(--shadow-blur) + 8px) var(--primary); animation: jkAmbGlow 2.6s ease-in-out infinite; }
body.ambient-border-cycle .widget.visible::after { border: max(var(--border-w), 2px) solid var(--primary); animation: jkAmbHue 6s linear infinite; }
body.ambient-pulse-ring .widget.visible::after { border: 2px solid var(--primary); animation: jkAmbRing 2.2s ease-out infinite; }
body.ambient-fire .widget.visible::after { animation: jkAmbFire 1.15s ease-in-out infinite; }
body.ambient-shimmer .widget.visible { overflow:hidden; }
body.ambient-shimmer .widget.visible::after { content:''; position:absolute; top:0; left:0; width:45%; height:100%; border-radius:inherit; pointer-events:none; background:linear-gradient(105deg, transparent, rgba(255,255,255,0.28), transparent); transform:translateX(-160%) skewX(-18deg); animation: jkAmbShimmer 3.4s ease-in-out infinite; }
body.ambient-rainbow .widget.visible::after { border: max(var(--border-w), 2px) solid hsl(0 90% 60%); box-shadow: 0 0 18px 1px hsl(0 90% 60%); animation: jkAmbHue 4s linear infinite; }
)CSS";

// The page's script after "var config = …;". Texts are set as plain text;
// only the ad card is HTML. The socket opens whenever the page came over
// http(s), to the address it came from; the preview's page has none.
const char *const kPageScript = R"JS(
var timers = {};
window.__adTimer = null;
var GRID_POS = 2.5;
var GRID_ZOOM = 0.05;
function jkEl(id) { return document.getElementById(id); }
function jkSetText(id, text) { var e = jkEl(id); if (e) e.textContent = text; }
function jkTextOr(value, fallback) { return (typeof value === 'string' && value.length > 0) ? value : fallback; }
function jkCount(value) { return typeof value === 'number' ? value : 0; }
function showWidget(id, duration) {
  var e = jkEl(id);
  if (!e) return;
  if (timers[id]) { clearTimeout(timers[id]); delete timers[id]; }
  e.classList.remove('visible');
  void e.offsetWidth;
  e.classList.add('visible');
  if (duration > 0) {
    timers[id] = setTimeout(function () { e.classList.remove('visible'); delete timers[id]; }, duration * 1000);
  }
}
function renderNpVotes(up, down) {
  var box = jkEl('np-votes');
  if (!box) return;
  if (!(config.showNowPlaying && config.showNowPlayingVotes)) { box.style.display = 'none'; return; }
  up = jkCount(up); down = jkCount(down);
  jkSetText('np-up', String(up));
  jkSetText('np-down', String(down));
  var share = (up + down) > 0 ? Math.round(up / (up + down) * 100) : 50;
  var fill = jkEl('np-vote-fill');
  if (fill) fill.style.width = share + '%';
  box.className = 'np-votes ' + (config.nowPlayingVoteStyle === 'counter' ? 'style-counter' : 'style-bar');
  box.style.display = 'block';
}
window.__jkHandleEvent = function (ev) {
  if (!ev || typeof ev !== 'object') return;
  switch (ev.type) {
  case 'nowPlaying':
    if (!config.showNowPlaying) return;
    jkSetText('np-title', jkTextOr(ev.title, '\u2013'));
    jkSetText('np-artist', jkTextOr(ev.artist, ''));
    renderNpVotes(ev.upVotes, ev.downVotes);
    showWidget('w-nowplaying', config.nowPlayingDuration);
    break;
  case 'nowPlayingVotes':
    renderNpVotes(ev.upVotes, ev.downVotes);
    break;
  case 'requestAccepted':
    if (!config.showRequestAccepted) return;
    jkSetText('req-title', jkTextOr(ev.title, '\u2013'));
    jkSetText('req-artist', jkTextOr(ev.artist, ''));
    jkSetText('req-guest', jkTextOr(ev.guestName, '') ? jkTexts.requestBy.replace('%1', function () { return ev.guestName; }) : '');
    showWidget('w-request', config.requestDuration);
    break;
  case 'broadcast':
    if (!config.showBroadcast) return;
    jkSetText('bc-content', jkTextOr(ev.content, ''));
    showWidget('w-broadcast', config.broadcastDuration);
    break;
  case 'guestCount':
    jkSetText('gc-count', String(jkCount(ev.guestCount)));
    break;
  case 'adShow':
    var ad = jkEl('w-ad'), adContent = jkEl('w-ad-content');
    if (!ad || !adContent) return;
    adContent.innerHTML = typeof ev.adHtml === 'string' ? ev.adHtml : '';
    ad.style.display = 'block';
    if (window.__adTimer) clearTimeout(window.__adTimer);
    window.__adTimer = setTimeout(function () { ad.style.display = 'none'; window.__adTimer = null; },
                                  config.adWidgetDuration * 1000);
    break;
  case 'config':
    location.reload();
    break;
  case 'initialState':
    if (ev.config && typeof ev.config === 'object') config = ev.config;
    if (jkTextOr(ev.title, '')) {
      jkSetText('np-title', ev.title);
      jkSetText('np-artist', jkTextOr(ev.artist, ''));
      renderNpVotes(ev.upVotes, ev.downVotes);
      showWidget('w-nowplaying', 0);
    }
    if (typeof ev.guestCount === 'number') jkSetText('gc-count', String(ev.guestCount));
    break;
  default:
    break;
  }
};
(function () {
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return;
  var address = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host;
  function connect() {
    var socket;
    try { socket = new WebSocket(address); } catch (e) { setTimeout(connect, 3000); return; }
    socket.onmessage = function (message) {
      try { window.__jkHandleEvent(JSON.parse(message.data)); } catch (e) {}
    };
    socket.onclose = function () { setTimeout(connect, 3000); };
  }
  connect();
})();
// Dragging and resizing widgets in the custom position: only once the
// designer's preview has attached itself as the host.
var jkHostPost = null;
function jkRound(value, grid) { return Math.round(value / grid) * grid; }
function jkClamp(value, low, high) { return Math.min(high, Math.max(low, value)); }
function jkZoomOf(e) { var z = parseFloat(e.style.zoom); return (isFinite(z) && z > 0) ? z : 1.0; }
function jkInstallDragAids(e) {
  var handle = document.createElement('div');
  handle.setAttribute('style', 'position:absolute;bottom:-7px;right:-7px;width:14px;height:14px;background:#00ff64;border:2px solid #003300;border-radius:3px;cursor:se-resize;z-index:10001;box-sizing:content-box;');
  e.style.cursor = 'grab';
  e.style.outline = '2px dashed rgba(0,255,100,0.6)';
  e.style.outlineOffset = '4px';
  e.appendChild(handle);
  var mode = null, startX = 0, startY = 0, centreX = 0, centreY = 0, zoom = 1.0, diagonal = 1;
  e.addEventListener('mousedown', function (m) {
    if (m.target === handle) return;
    var r = e.getBoundingClientRect();
    mode = 'move'; startX = m.clientX; startY = m.clientY;
    centreX = r.left + r.width / 2; centreY = r.top + r.height / 2;
    e.style.cursor = 'grabbing'; e.style.zIndex = '10000';
    m.preventDefault();
  });
  handle.addEventListener('mousedown', function (m) {
    mode = 'resize'; startX = m.clientX; startY = m.clientY;
    zoom = jkZoomOf(e);
    diagonal = Math.max(1, Math.sqrt(e.offsetWidth * e.offsetWidth + e.offsetHeight * e.offsetHeight));
    m.preventDefault(); m.stopPropagation();
  });
  document.addEventListener('mousemove', function (m) {
    if (mode === 'move') {
      var x = jkClamp(centreX + m.clientX - startX, 40, window.innerWidth - 40);
      var y = jkClamp(centreY + m.clientY - startY, 20, window.innerHeight - 20);
      e.style.left = (x / window.innerWidth * 100) + '%';
      e.style.top = (y / window.innerHeight * 100) + '%';
      e.style.right = 'auto'; e.style.bottom = 'auto';
      e.style.transform = 'translate(-50%, -50%)';
    } else if (mode === 'resize') {
      var delta = ((m.clientX - startX) + (m.clientY - startY)) / 2;
      e.style.zoom = String(jkRound(jkClamp(zoom * (diagonal + delta) / diagonal, 0.3, 3.0), GRID_ZOOM));
    }
  });
  document.addEventListener('mouseup', function () {
    if (mode === 'move') {
      e.style.cursor = 'grab'; e.style.zIndex = '';
      var r = e.getBoundingClientRect();
      var px = jkRound(jkClamp((r.left + r.width / 2) / window.innerWidth * 100, 2, 98), GRID_POS);
      var py = jkRound(jkClamp((r.top + r.height / 2) / window.innerHeight * 100, 2, 98), GRID_POS);
      jkHostPost({ widget: e.id, x: px, y: py, scale: -1 });
    } else if (mode === 'resize') {
      jkHostPost({ widget: e.id, x: -1, y: -1, scale: jkRound(jkZoomOf(e), GRID_ZOOM) });
    }
    mode = null;
  });
}
window.__jkAttachPreviewHost = function (post) {
  if (jkHostPost || typeof post !== 'function') return;
  jkHostPost = post;
  var marked = document.querySelectorAll('[data-draggable="true"]');
  for (var i = 0; i < marked.length; ++i) jkInstallDragAids(marked[i]);
};
)JS";

} // namespace jukora::overlay::detail
