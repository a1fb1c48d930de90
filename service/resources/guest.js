// Guest page: request songs, vote, write to the DJ. Everything a guest
// typed is put on the page as text, never as markup.
(function () {
  'use strict';

  const eventId = decodeURIComponent(location.pathname.split('/')[1] || '');
  const api = '/api/guest/events/' + encodeURIComponent(eventId);
  const $ = (id) => document.getElementById(id);

  function randomId() {
    const bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  }
  function stored(key) {
    let value = null;
    try { value = localStorage.getItem(key); } catch (e) { /* private mode */ }
    if (!value) {
      value = randomId();
      try { localStorage.setItem(key, value); } catch (e) { /* kept for this page only */ }
    }
    return value;
  }
  const deviceId = stored('jukora.deviceId');
  const sessionId = stored('jukora.session.' + eventId);
  let savedName = '';
  try { savedName = localStorage.getItem('jukora.name') || ''; } catch (e) { /* ignore */ }
  $('name').value = savedName;

  function status(text) { $('status').textContent = text || ''; }

  async function call(method, path, body) {
    const response = await fetch(api + path, {
      method,
      headers: body ? { 'Content-Type': 'application/json' } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    let data = {};
    try { data = await response.json(); } catch (e) { /* empty reply */ }
    if (!response.ok) throw new Error(data.error || ('Error ' + response.status));
    return data;
  }

  function text(tag, value, className) {
    const el = document.createElement(tag);
    el.textContent = value;
    if (className) el.className = className;
    return el;
  }

  let contest = null;

  // The contest's look: background preset, colour or dark; text and accent
  // colours (only #RRGGBB is taken); a font per preset.
  const GRADIENTS = {
    purple: ['#AF52DE', '#1F1C4D'], amber: ['#FF9500', '#FF3B30'], rose: ['#FF2D55', '#AF52DE'],
    teal: ['#32ADE6', '#007AFF'], midnight: ['#1F3B5E', '#0A0A14'], fire: ['#FF3B30', '#FF9500'],
  };
  const FONTS = {
    modern: 'system-ui, sans-serif', elegant: 'Georgia, "Times New Roman", serif',
    energetic: '"Trebuchet MS", "Arial Black", sans-serif', minimal: '"Helvetica Neue", Arial, sans-serif',
    neon: '"Courier New", monospace',
  };
  const isHex = (value) => typeof value === 'string' && /^#[0-9A-Fa-f]{6}$/.test(value);

  function applyDesign(section, design) {
    const d = design || {};
    const bg = d.backgroundStyle || { type: 'gradient', value: 'purple' };
    if (bg.type === 'solidColor' && isHex(bg.value)) {
      section.style.backgroundImage = 'none';
      section.style.backgroundColor = bg.value;
    } else if (bg.type === 'dark') {
      section.style.backgroundImage = 'none';
      section.style.backgroundColor = '#0A0A14';
    } else {
      const g = GRADIENTS[bg.value] || GRADIENTS.purple;
      section.style.backgroundColor = g[1];
      section.style.backgroundImage = 'linear-gradient(135deg, ' + g[0] + ', ' + g[1] + ')';
    }
    section.style.color = isHex(d.textColor) ? d.textColor : '#FFFFFF';
    section.style.setProperty('--accent', isHex(d.accentColor) ? d.accentColor : '#F59E0B');
    section.style.fontFamily = FONTS[d.fontPreset] || FONTS.modern;
  }

  function renderContest(c) {
    const section = $('contest');
    section.hidden = !c;
    if (!c) return;
    section.dataset.id = c.id;
    applyDesign(section, c.design);
    $('contest-emoji').textContent = c.emoji || '';
    $('contest-title').textContent = c.title;
    $('contest-prize').textContent = '🎁 ' + c.prize;
    $('contest-description').textContent = c.description;
    $('contest-description').hidden = !c.description;
    $('contest-rule').textContent = c.rule || '';
    $('contest-question').hidden = !c.question;
    $('contest-question').textContent = c.question || '';
    const options = $('contest-options');
    options.replaceChildren();
    const quiz = Array.isArray(c.options) && c.options.length > 0;
    for (const option of quiz ? c.options : []) {
      // One button per answer; its place stays the same for the whole round.
      const button = text('button', option, 'contest-option');
      button.type = 'button';
      button.disabled = c.entered;
      button.addEventListener('click', () => enterContest(option));
      options.append(button);
    }
    $('contest-answer').hidden = c.type !== 'bestMessage' || c.entered;
    $('contest-enter').hidden = quiz || c.entered;
    $('contest-ticket').hidden = !c.entered;
    $('contest-ticket').textContent = c.ticketNumber ? 'Deine Ticketnummer: ' + c.ticketNumber : 'Du bist dabei!';
    $('contest-winner').hidden = !c.winnerName;
    $('contest-winner').textContent = c.winnerName ? '🏆 Gewonnen hat: ' + c.winnerName : '';
  }

  function renderWins(wins) {
    $('wins').hidden = wins.length === 0;
    const list = $('win-list');
    list.replaceChildren();
    for (const w of wins) {
      const li = document.createElement('li');
      li.className = 'win';
      let line = '🎉 ' + (w.emoji ? w.emoji + ' ' : '') + w.title + ': ' + w.prize;
      if (w.ticketNumber) line += ' (Ticket #' + w.ticketNumber + ')';
      li.append(text('span', line));
      li.append(document.createElement('br'));
      const link = text('a', w.redeemed ? 'Preis eingelöst' : 'An der Bar vorzeigen', 'verify');
      link.href = w.verifyUrl;
      link.rel = 'noreferrer';
      li.append(link);
      list.append(li);
    }
  }

  async function enterContest(answer) {
    if (!contest) return;
    $('contest-refusal').hidden = true;
    try {
      await call('POST', '/contests/' + encodeURIComponent(contest.id) + '/enter', { deviceId, sessionId, guestName: guestName(), answer });
      refresh();
    } catch (err) {
      $('contest-refusal').textContent = err.message;
      $('contest-refusal').hidden = false;
    }
  }

  function render(data) {
    const ev = data.event;
    $('event-name').textContent = ev.event_name || 'Song requests';
    $('dj-name').textContent = ev.dj_name || '';
    document.title = ev.event_name || 'Song requests';
    const np = ev.nowPlaying;
    $('now-playing').hidden = !np;
    if (np) $('now-playing').textContent = '▶ ' + np.track_artist + ' – ' + np.track_title;
    const page = data.page || {};
    $('welcome').hidden = !page.welcomeMessage;
    $('welcome').textContent = page.welcomeMessage || '';
    $('banner').hidden = !page.bannerUrl;
    if (page.bannerUrl) $('banner').src = page.bannerUrl;
    $('vote-only').hidden = !page.voteOnly;
    $('send-request').disabled = !!page.voteOnly || !ev.is_active;

    const list = $('requests');
    list.replaceChildren();
    for (const r of data.requests) {
      const li = document.createElement('li');
      li.dataset.id = r.id;
      const what = document.createElement('span');
      what.append(text('strong', r.title), text('span', r.artist ? ' – ' + r.artist : ''));
      if (r.guest_name) what.append(document.createElement('br'), text('span', r.guest_name, 'who'));
      const button = text('button', '▲ ' + r.vote_count, 'vote');
      button.type = 'button';
      button.disabled = r.voted;
      button.addEventListener('click', () => vote(r.id));
      li.append(what, button);
      list.append(li);
    }

    contest = data.contest && data.contest.id ? data.contest : null;
    renderContest(contest);
    renderWins(data.wins || []);
  }

  // A reply to a re-read can arrive after a live "ad-show" or "ad-hide" that
  // the service sent after it had read its state; the live event is newer
  // then, and the reply's ad is not applied. Every live ad event counts one
  // generation; a reply applies its ad only if none came while it was asked.
  // A reply with the ad already on the page leaves it as it is (not loaded
  // again, and closed if the guest closed it).
  let adGeneration = 0;
  async function refresh() {
    const asked = adGeneration;
    try {
      const data = await call('GET', '?deviceId=' + encodeURIComponent(deviceId) + '&sessionId=' + encodeURIComponent(sessionId));
      render(data);
      if (asked === adGeneration && JSON.stringify(data.ad || null) !== shownAd) showAd(data.ad);
    } catch (e) {
      status(e.message);
    }
  }

  async function refreshConversation() {
    try {
      const data = await call('GET', '/conversation?sessionId=' + encodeURIComponent(sessionId));
      const list = $('conversation');
      list.replaceChildren();
      for (const b of data.broadcasts) {
        const item = text('li', '📣 ' + b.content, 'dj');
        if (b.ad_html) {
          const frame = document.createElement('iframe');
          frame.className = 'broadcast-ad';
          frame.setAttribute('sandbox', '');
          frame.title = 'Sponsor';
          frame.src = api + '/broadcasts/' + b.id + '/ad';
          item.append(frame);
        }
        list.append(item);
      }
      for (const m of data.messages) list.append(text('li', (m.is_dj_reply ? 'DJ: ' : 'You: ') + m.content, m.is_dj_reply ? 'dj' : ''));
    } catch (e) { /* shown on the next action */ }
  }

  function guestName() {
    const name = $('name').value.trim();
    try { localStorage.setItem('jukora.name', name); } catch (e) { /* ignore */ }
    return name;
  }

  // The event's library, searched as the guest types. A pick carries the
  // track's id, so the service knows the song whatever it is called; typing
  // into title or artist afterwards makes it a typed request again.
  let pickedTrackId = null;
  let searchTimer = null;
  let searchNumber = 0;
  function clearPick() {
    pickedTrackId = null;
    $('picked').hidden = true;
  }
  function pick(track) {
    pickedTrackId = track.id;
    $('title').value = track.title;
    $('artist').value = track.artist;
    $('picked').textContent = '✓ From the DJ\'s library';
    $('picked').hidden = false;
    $('library-search').value = '';
    $('library-results').replaceChildren();
  }
  async function searchLibrary() {
    const query = $('library-search').value.trim();
    const number = ++searchNumber;
    if (!query) {
      $('library-results').replaceChildren();
      return;
    }
    try {
      const data = await call('GET', '/tracks?q=' + encodeURIComponent(query));
      if (number !== searchNumber) return; // a newer search is on its way
      const list = $('library-results');
      list.replaceChildren();
      for (const track of data.tracks) {
        const button = text('button', track.artist ? track.title + ' – ' + track.artist : track.title, 'pick');
        button.type = 'button';
        button.addEventListener('click', () => pick(track));
        const item = document.createElement('li');
        item.append(button);
        list.append(item);
      }
      if (!data.tracks.length) list.append(text('li', 'Not in the library – type title and artist below.', 'who'));
    } catch (err) {
      if (number === searchNumber) status(err.message);
    }
  }
  $('library-search').addEventListener('input', () => {
    clearTimeout(searchTimer);
    searchTimer = setTimeout(searchLibrary, 200);
  });
  $('title').addEventListener('input', clearPick);
  $('artist').addEventListener('input', clearPick);

  $('request-form').addEventListener('submit', async (e) => {
    e.preventDefault();
    try {
      const body = pickedTrackId !== null
        ? { trackId: pickedTrackId, guestName: guestName(), deviceId, sessionId }
        : { title: $('title').value, artist: $('artist').value, guestName: guestName(), deviceId, sessionId };
      const reply = await call('POST', '/requests', body);
      $('title').value = '';
      $('artist').value = '';
      clearPick();
      status(reply.voted ? 'Already requested – your vote was added!' : 'Request sent!');
      refresh();
    } catch (err) { status(err.message); }
  });

  async function vote(id) {
    try {
      await call('POST', '/requests/' + id + '/vote', { deviceId, sessionId });
      status('Vote counted!');
      refresh();
    } catch (err) { status(err.message); }
  }

  $('message-form').addEventListener('submit', async (e) => {
    e.preventDefault();
    try {
      await call('POST', '/messages', { content: $('message').value, guestName: guestName(), deviceId, sessionId });
      $('message').value = '';
      status('Message sent!');
      refreshConversation();
    } catch (err) { status(err.message); }
  });

  $('contest-enter').addEventListener('click', () => {
    if (!contest) return;
    enterContest(contest.type === 'bestMessage' ? $('contest-answer').value : undefined);
  });

  // The ad is a document of its own (its policy lets its inline styles in),
  // loaded by address into the sandboxed frame. A banner is a strip at the
  // top until the next ad or "ad-hide"; a full-screen card also ends when
  // its time is up.
  let adTimer = null;
  let adLoads = 0;
  let shownAd = 'null';
  function showAd(ad) {
    clearTimeout(adTimer);
    shownAd = JSON.stringify(ad || null);
    $('ad').hidden = !ad;
    // The page moves down under a banner instead of hiding behind it.
    document.body.classList.toggle('under-banner', !!ad && ad.type !== 'interstitial');
    if (!ad) { $('ad-frame').removeAttribute('src'); return; }
    $('ad').className = ad.type === 'interstitial' ? 'interstitial' : 'banner';
    $('ad-frame').src = api + '/ad?n=' + (++adLoads);
    if (ad.type === 'interstitial') {
      const left = ad.expiresAt ? Date.parse(ad.expiresAt) - Date.now() : (ad.durationSeconds || 8) * 1000;
      adTimer = setTimeout(() => { $('ad').hidden = true; }, Math.max(0, left));
    }
  }
  $('ad-close').addEventListener('click', () => { $('ad').hidden = true; });

  // Live channel: a few lines of Engine.IO 4 / Socket.IO framing.
  let socket = null;
  let lastInput = Date.now();
  let state = 'active';
  function sendState() {
    const next = document.hidden ? 'hidden' : (Date.now() - lastInput > 120000 ? 'idle' : 'active');
    if (next !== state && socket && socket.readyState === 1) {
      state = next;
      socket.send('42' + JSON.stringify(['guest-state', { state }]));
    }
  }
  ['pointerdown', 'keydown', 'scroll'].forEach((name) => addEventListener(name, () => { lastInput = Date.now(); sendState(); }, { passive: true }));
  document.addEventListener('visibilitychange', sendState);
  setInterval(sendState, 30000);

  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    socket = new WebSocket(scheme + location.host + '/ws/?EIO=4&transport=websocket');
    socket.onmessage = (e) => {
      const frame = String(e.data);
      if (frame[0] === '0') { socket.send('40'); return; }
      if (frame === '2') { socket.send('3'); return; }
      if (frame.startsWith('40')) {
        state = 'active';
        socket.send('42' + JSON.stringify(['join-guest', { eventId, deviceId, sessionId }]));
        sendState();
        // Whatever changed while the page was not in the channel (first load, a
        // dropped connection) is read once more.
        refresh();
        refreshConversation();
        return;
      }
      if (!frame.startsWith('42')) return;
      let packet;
      try { packet = JSON.parse(frame.slice(2)); } catch (err) { return; }
      const [name, payload] = packet;
      if (name === 'requests-changed' || name === 'event-changed' || name === 'contest-updated' || name === 'contest-winner') refresh();
      else if (name === 'now-playing') refresh();
      else if (name === 'ad-show') { ++adGeneration; showAd(payload); }
      else if (name === 'ad-hide') { ++adGeneration; showAd(null); }
      else if (name === 'dj-reply' || name === 'broadcast') refreshConversation();
    };
    socket.onclose = () => setTimeout(connect, 2000);
  }

  refresh();
  refreshConversation();
  connect();
})();
