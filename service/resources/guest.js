// Guest page: request songs, vote, write to the DJ. Everything a guest
// typed is put on the page as text, never as markup. The page speaks one
// language, the one the service chose from the browser's Accept-Language
// and set on <html lang>; the service's refusals are shown by their code.
(function () {
  'use strict';

  const eventId = decodeURIComponent(location.pathname.split('/')[1] || '');
  const api = '/api/guest/events/' + encodeURIComponent(eventId);
  const $ = (id) => document.getElementById(id);
  // Seconds as whole minutes, rounded up: "1 minute", "12 minutes".
  const minutes = (seconds, one, many) => {
    const n = Math.max(1, Math.ceil(seconds / 60));
    return n + ' ' + (n === 1 ? one : many);
  };

  const TEXTS = {
    de: {
      pageTitle: 'Musikwünsche',
      closed: 'Dieses Event nimmt gerade keine Wünsche an.',
      contestEnter: 'Teilnehmen',
      contestAnswer: 'Deine Nachricht',
      wins: 'Deine Gewinne',
      requestHeading: 'Song wünschen',
      librarySearch: 'In der Musik des DJs suchen',
      title: 'Titel',
      artist: 'Interpret',
      name: 'Dein Name',
      sendRequest: 'Wunsch senden',
      voteOnly: 'Gerade werden nur Stimmen angenommen.',
      requests: 'Wünsche',
      noRequests: 'Noch keine Wünsche – wünsch dir den ersten Song!',
      confirmed: 'Vom DJ bestätigt',
      noOpenRequests: 'Gerade keine offenen Wünsche – wünsch dir den nächsten Song!',
      messageHeading: 'Nachricht an den DJ',
      sendMessage: 'Nachricht senden',
      close: 'Schließen',
      ticket: (n) => 'Deine Ticketnummer: ' + n,
      entered: 'Du bist dabei!',
      winner: (name) => '🏆 Gewonnen hat: ' + name,
      winTicket: (n) => ' (Ticket #' + n + ')',
      redeemed: 'Preis eingelöst',
      showAtBar: 'An der Bar vorzeigen',
      you: 'Du: ',
      dj: 'DJ: ',
      vote: (n) => 'Für diesen Wunsch stimmen, bisher ' + n,
      picked: '✓ Aus der Musik des DJs',
      notInLibrary: 'Nicht in der Musik des DJs – gib Titel und Interpret unten ein.',
      searchPartial: 'Nichts gefunden – gib mehr vom Titel oder Interpreten ein.',
      requestSent: 'Wunsch gesendet!',
      votedInstead: 'Schon gewünscht – deine Stimme wurde gezählt!',
      voteCounted: 'Stimme gezählt!',
      messageSent: 'Nachricht gesendet!',
      // What each kind of contest asks of the guests.
      rules: {
        tombola: "Tippe auf 'Teilnehmen' um ins Los zu kommen!",
        voteRaffle: 'Vote für Songs – wer am meisten voted, gewinnt!',
        trivia: 'Beantworte die Frage zuerst richtig und gewinne!',
        luckyTicket: 'Du bist dabei! Deine Ticketnummer wird angezeigt.',
        bestMessage: 'Schick dem DJ eine Nachricht – die beste gewinnt!',
      },
      errors: {
        network: 'Keine Verbindung – bitte prüfe dein Netz und versuch es noch einmal.',
        event_closed: 'Dieses Event nimmt gerade keine Wünsche an.',
        event_not_found: 'Dieses Event gibt es nicht.',
        banned: 'Du kannst bei diesem Event nicht mitmachen.',
        name_blocked: 'Bitte wähle einen anderen Namen.',
        flood_banned: (e) => (e.retryAfter
          ? 'Zu viel auf einmal – du bist noch ' + minutes(e.retryAfter, 'Minute', 'Minuten') + ' gesperrt.'
          : 'Zu viel auf einmal – du bist eine Weile gesperrt.'),
        title_missing: 'Bitte gib einen Titel ein.',
        message_missing: 'Bitte schreib eine Nachricht.',
        answer_missing: 'Bitte gib eine Antwort ein.',
        name_missing: 'Bitte gib deinen Namen ein, um mitzumachen.',
        track_not_found: 'Dieser Song ist nicht mehr in der Musik des DJs.',
        already_requested: 'Diesen Song hast du dir schon gewünscht.',
        vote_only: 'Gerade werden nur Stimmen angenommen – stimm für einen Wunsch ab.',
        request_limit: 'Du hast alle deine Wünsche aufgebraucht.',
        new_device_limit: 'Aus deinem Netz kommen gerade zu viele neue Geräte – bitte versuch es später noch einmal.',
        vote_limit: 'Du hast alle deine Stimmen aufgebraucht.',
        already_voted: 'Für diesen Wunsch hast du schon gestimmt.',
        request_not_found: 'Dieser Wunsch ist nicht mehr offen.',
        request_closed: 'Dieser Wunsch ist nicht mehr offen.',
        message_cooldown: (e) => (e.retryAfter ? 'Bitte warte noch ' + e.retryAfter + ' s bis zur nächsten Nachricht.'
          : 'Bitte warte kurz bis zur nächsten Nachricht.'),
        contest_not_found: 'Dieses Gewinnspiel läuft nicht mehr.',
        contest_closed: 'Dieses Gewinnspiel läuft nicht mehr.',
        already_entered: 'Du bist schon dabei.',
        invalid_input: 'Bitte prüfe deine Eingabe.',
        busy: 'Gerade ist viel los – bitte versuch es gleich noch einmal.',
        wait: (e) => (e.retryAfter ? 'Bitte warte ' + e.retryAfter + ' s und versuch es dann noch einmal.'
          : 'Bitte warte kurz und versuch es dann noch einmal.'),
        failed: 'Da ist etwas schiefgegangen – bitte versuch es noch einmal.',
        refused: 'Das hat nicht geklappt.',
      },
    },
    en: {
      pageTitle: 'Song requests',
      closed: 'This event is closed for requests right now.',
      contestEnter: 'Join',
      contestAnswer: 'Your message',
      wins: 'Your wins',
      requestHeading: 'Request a song',
      librarySearch: 'Find it in the DJ\'s library',
      title: 'Title',
      artist: 'Artist',
      name: 'Your name',
      sendRequest: 'Send request',
      voteOnly: 'Only votes are taken right now.',
      requests: 'Requests',
      noRequests: 'No requests yet – request the first song!',
      confirmed: 'Confirmed by the DJ',
      noOpenRequests: 'No open requests right now – request the next song!',
      messageHeading: 'Message to the DJ',
      sendMessage: 'Send message',
      close: 'Close',
      ticket: (n) => 'Your ticket number: ' + n,
      entered: 'You\'re in!',
      winner: (name) => '🏆 The winner is: ' + name,
      winTicket: (n) => ' (ticket #' + n + ')',
      redeemed: 'Prize redeemed',
      showAtBar: 'Show this at the bar',
      you: 'You: ',
      dj: 'DJ: ',
      vote: (n) => 'Vote for this request, ' + n + ' so far',
      picked: '✓ From the DJ\'s library',
      notInLibrary: 'Not in the library – type title and artist below.',
      searchPartial: 'Nothing found yet – type more of the title or artist.',
      requestSent: 'Request sent!',
      votedInstead: 'Already requested – your vote was added!',
      voteCounted: 'Vote counted!',
      messageSent: 'Message sent!',
      rules: {
        tombola: "Tap 'Join' to get into the draw!",
        voteRaffle: 'Vote for songs – whoever votes most wins!',
        trivia: 'Be the first to answer the question right and win!',
        luckyTicket: 'You\'re in! Your ticket number is shown.',
        bestMessage: 'Send the DJ a message – the best one wins!',
      },
      errors: {
        network: 'No connection – please check your network and try again.',
        event_closed: 'This event is closed for requests right now.',
        event_not_found: 'This event does not exist.',
        banned: 'You can\'t take part in this event.',
        name_blocked: 'Please choose another name.',
        flood_banned: (e) => (e.retryAfter
          ? 'Too much at once – you are paused for ' + minutes(e.retryAfter, 'minute', 'minutes') + '.'
          : 'Too much at once – you are paused for a while.'),
        title_missing: 'Please enter a title.',
        message_missing: 'Please write a message.',
        answer_missing: 'Please enter an answer.',
        name_missing: 'Please enter your name to take part.',
        track_not_found: 'This song is no longer in the DJ\'s library.',
        already_requested: 'You already asked for this song.',
        vote_only: 'Only votes are taken right now – vote for a request.',
        request_limit: 'You have used all your requests.',
        new_device_limit: 'Too many new phones from your network right now – please try again later.',
        vote_limit: 'You have used all your votes.',
        already_voted: 'You already voted for this request.',
        request_not_found: 'This request is no longer open.',
        request_closed: 'This request is no longer open.',
        message_cooldown: (e) => (e.retryAfter ? 'Please wait ' + e.retryAfter + ' s before your next message.'
          : 'Please wait a moment before your next message.'),
        contest_not_found: 'This contest is no longer running.',
        contest_closed: 'This contest is no longer running.',
        already_entered: 'You are already taking part.',
        invalid_input: 'Please check what you typed.',
        busy: 'It is very busy right now – please try again in a moment.',
        wait: (e) => (e.retryAfter ? 'Please wait ' + e.retryAfter + ' s and try again.'
          : 'Please wait a moment and try again.'),
        failed: 'Something went wrong – please try again.',
        refused: 'That did not work.',
      },
    },
  };
  const lang = TEXTS[document.documentElement.lang] ? document.documentElement.lang : 'de';
  const t = TEXTS[lang];
  for (const el of document.querySelectorAll('[data-text]')) el.textContent = t[el.dataset.text];
  for (const el of document.querySelectorAll('[data-placeholder]')) el.placeholder = t[el.dataset.placeholder];
  for (const el of document.querySelectorAll('[data-label]')) el.setAttribute('aria-label', t[el.dataset.label]);
  document.title = t.pageTitle;

  // A refusal of the service: its status, its code and, for a wait, the
  // seconds of Retry-After. A fetch that never got an answer is "network".
  class ServiceError extends Error {
    constructor(status, code, retryAfter) {
      super(code || ('status ' + status));
      this.status = status;
      this.code = code;
      this.retryAfter = retryAfter;
    }
  }
  function describe(err) {
    if (!(err instanceof ServiceError)) return t.errors.network;
    const known = Object.prototype.hasOwnProperty.call(t.errors, err.code) ? t.errors[err.code] : null;
    if (typeof known === 'function') return known(err);
    if (known) return known;
    if (err.status === 503) return t.errors.busy;
    if (err.status === 429) return t.errors.wait(err);
    if (err.status >= 500) return t.errors.failed;
    return t.errors.refused;
  }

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
  $('contest-name').value = savedName;
  // One name for requests, messages and contests, typed in either field.
  $('name').addEventListener('input', () => { $('contest-name').value = $('name').value; });
  $('contest-name').addEventListener('input', () => { $('name').value = $('contest-name').value; });

  function status(text) { $('status').textContent = text || ''; }
  // An action the service refused: said in the status line; a ban is taken
  // in with the page data read again, which names it.
  function refused(err) {
    status(describe(err));
    if (isBanRefusal(err)) refresh();
  }

  async function call(method, path, body) {
    let response;
    try {
      response = await fetch(api + path, {
        method,
        headers: body ? { 'Content-Type': 'application/json' } : {},
        body: body ? JSON.stringify(body) : undefined,
      });
    } catch (e) {
      throw new ServiceError(0, 'network');
    }
    let data = {};
    try { data = await response.json(); } catch (e) { /* empty reply */ }
    if (!response.ok) {
      const wait = parseInt(response.headers.get('Retry-After') || '', 10);
      throw new ServiceError(response.status, typeof data.code === 'string' ? data.code : '', wait > 0 ? wait : 0);
    }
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
    const accent = isHex(d.accentColor) ? d.accentColor : null;
    if (accent) {
      section.style.setProperty('--accent', accent);
      section.style.setProperty('--on-accent', textOn(accent));
    } else {
      // The page's own accent and its text (guest.css).
      section.style.removeProperty('--accent');
      section.style.removeProperty('--on-accent');
    }
    section.style.fontFamily = FONTS[d.fontPreset] || FONTS.modern;
  }

  // The text colour that reads best on a #RRGGBB fill the DJ chose: the
  // page's dark or light text, whichever has more contrast (WCAG luminance).
  function textOn(hex) {
    const channel = (i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    };
    const l = 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
    const style = getComputedStyle(document.documentElement);
    // Against black, (l + 0.05) / 0.05; against white, 1.05 / (l + 0.05).
    return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? style.getPropertyValue('--on-light').trim()
      : style.getPropertyValue('--on-dark').trim();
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
    $('contest-rule').textContent = t.rules[c.type] || t.rules.tombola;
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
    $('contest-name-field').hidden = c.entered;
    $('contest-enter').hidden = quiz || c.entered;
    $('contest-ticket').hidden = !c.entered;
    $('contest-ticket').textContent = c.ticketNumber ? t.ticket(c.ticketNumber) : t.entered;
    $('contest-winner').hidden = !c.winnerName;
    $('contest-winner').textContent = c.winnerName ? t.winner(c.winnerName) : '';
  }

  function renderWins(wins) {
    $('wins').hidden = wins.length === 0;
    const list = $('win-list');
    list.replaceChildren();
    for (const w of wins) {
      const li = document.createElement('li');
      li.className = 'win';
      let line = '🎉 ' + (w.emoji ? w.emoji + ' ' : '') + w.title + ': ' + w.prize;
      if (w.ticketNumber) line += t.winTicket(w.ticketNumber);
      li.append(text('span', line));
      li.append(document.createElement('br'));
      const link = text('a', w.redeemed ? t.redeemed : t.showAtBar, 'verify');
      link.href = w.verifyUrl;
      link.rel = 'noreferrer';
      li.append(link);
      list.append(li);
    }
  }

  function refuseEntry(text) {
    $('contest-refusal').textContent = text;
    $('contest-refusal').hidden = false;
  }

  async function enterContest(answer) {
    if (!contest) return;
    $('contest-refusal').hidden = true;
    // An entry needs the guest's name: asked for here, before anything is sent.
    const name = guestName();
    if (!name) {
      refuseEntry(t.errors.name_missing);
      $('contest-name').focus();
      return;
    }
    try {
      await call('POST', '/contests/' + encodeURIComponent(contest.id) + '/enter', { deviceId, sessionId, guestName: name, answer });
      refresh();
    } catch (err) {
      refuseEntry(describe(err));
      if (isBanRefusal(err)) refresh();
    }
  }

  // An event taken offline is closed: the page says so, takes nothing in and
  // shows neither contest nor ad; the requests and the guest's wins stay.
  let closed = false;
  const closedControls = ['library-search', 'title', 'artist', 'name', 'message', 'send-message'];
  // A device the DJ banned (or the flood check paused) is told so as the page
  // loads, and is offered no form its actions would be refused at; a pause
  // ends by itself, and the page reads the event again then.
  let banned = false;
  let banTimer = null;
  function renderBan(ban) {
    banned = !!ban;
    $('banned').hidden = !banned;
    $('banned').textContent = banned ? describe(new ServiceError(403, ban.code, ban.retryAfter || 0)) : '';
    $('request-part').hidden = banned;
    $('message-form').hidden = banned;
    if (banned) status(''); // a refusal said there is told once, here
    clearTimeout(banTimer);
    if (banned && ban.retryAfter > 0) banTimer = setTimeout(refresh, ban.retryAfter * 1000 + 500);
  }
  // A refusal that says the device is banned: the page takes the ban in at once.
  const isBanRefusal = (err) => err instanceof ServiceError && (err.code === 'banned' || err.code === 'flood_banned');

  function render(data) {
    const ev = data.event;
    closed = !ev.is_active;
    $('closed').hidden = !closed;
    for (const id of closedControls) $(id).disabled = closed;
    renderBan(data.mine && data.mine.ban);
    if (closed) $('library-results').replaceChildren();
    $('event-name').textContent = ev.event_name || t.pageTitle;
    $('dj-name').textContent = ev.dj_name || '';
    document.title = ev.event_name || t.pageTitle;
    const np = ev.nowPlaying;
    $('now-playing').hidden = !np;
    if (np) $('now-playing').textContent = '▶ ' + np.track_artist + ' – ' + np.track_title;
    const page = data.page || {};
    $('welcome').hidden = !page.welcomeMessage;
    $('welcome').textContent = page.welcomeMessage || '';
    $('banner').hidden = !page.bannerUrl;
    if (page.bannerUrl) $('banner').src = page.bannerUrl;
    $('vote-only').hidden = !page.voteOnly || closed;
    $('send-request').disabled = !!page.voteOnly || closed;

    const list = $('requests');
    list.replaceChildren();
    // Open requests to vote on, then the ones the DJ confirmed; with neither,
    // "no requests yet" only while the event has had none at all.
    const confirmed = Array.isArray(data.confirmed) ? data.confirmed : [];
    $('requests-empty').hidden = data.requests.length > 0 || confirmed.length > 0;
    $('requests-empty').textContent = data.anyRequests ? t.noOpenRequests : t.noRequests;
    for (const r of data.requests) {
      const li = document.createElement('li');
      li.dataset.id = r.id;
      const what = document.createElement('span');
      what.append(text('strong', r.title), text('span', r.artist ? ' – ' + r.artist : ''));
      if (r.guest_name) what.append(document.createElement('br'), text('span', r.guest_name, 'who'));
      const button = text('button', '▲ ' + r.vote_count, 'vote');
      button.type = 'button';
      button.setAttribute('aria-label', t.vote(r.vote_count));
      button.disabled = r.voted || closed || banned;
      button.addEventListener('click', () => vote(r.id));
      li.append(what, button);
      list.append(li);
    }
    $('confirmed-heading').hidden = confirmed.length === 0;
    const done = $('confirmed');
    done.replaceChildren();
    for (const r of confirmed) {
      const li = document.createElement('li');
      li.dataset.id = r.id;
      const what = document.createElement('span');
      what.append(text('strong', r.title), text('span', r.artist ? ' – ' + r.artist : ''));
      if (r.guest_name) what.append(document.createElement('br'), text('span', r.guest_name, 'who'));
      li.append(what, text('span', '✓', 'tick'));
      done.append(li);
    }

    contest = !closed && !banned && data.contest && data.contest.id ? data.contest : null;
    renderContest(contest);
    renderWins(data.wins || []);
  }

  // A reply to a re-read can arrive after a live "ad-show" or "ad-hide" that
  // the service sent after it had read its state; the live event is newer
  // then, and the reply's ad is not applied. Every live ad event counts one
  // generation; a reply applies its ad only if none came while it was asked.
  // A reply with the ad already on the page leaves it as it is (not loaded
  // again, and closed if the guest closed it). While the event is closed no
  // ad shows; the latest live word is kept for when it opens again.
  let adGeneration = 0;
  let liveAd = null;
  async function refresh() {
    const asked = adGeneration;
    const wasClosed = closed;
    try {
      const data = await call('GET', '?deviceId=' + encodeURIComponent(deviceId) + '&sessionId=' + encodeURIComponent(sessionId));
      render(data);
      if (closed) {
        if (shownAd !== 'null') showAd(null);
      } else if (asked === adGeneration) {
        if (JSON.stringify(data.ad || null) !== shownAd) showAd(data.ad);
      } else if (wasClosed) {
        showAd(liveAd);
      }
    } catch (e) {
      status(describe(e));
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
      for (const m of data.messages) list.append(text('li', (m.is_dj_reply ? t.dj : t.you) + m.content, m.is_dj_reply ? 'dj' : ''));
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
    $('picked').textContent = t.picked;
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
      // A partial answer (the search stopped early) does not know the song is missing.
      if (!data.tracks.length) list.append(text('li', data.partial ? t.searchPartial : t.notInLibrary, 'who'));
    } catch (err) {
      if (number === searchNumber) status(describe(err));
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
      status(reply.voted ? t.votedInstead : t.requestSent);
      refresh();
    } catch (err) { refused(err); }
  });

  async function vote(id) {
    try {
      await call('POST', '/requests/' + id + '/vote', { deviceId, sessionId });
      status(t.voteCounted);
      refresh();
    } catch (err) { refused(err); }
  }

  $('message-form').addEventListener('submit', async (e) => {
    e.preventDefault();
    try {
      await call('POST', '/messages', { content: $('message').value, guestName: guestName(), deviceId, sessionId });
      $('message').value = '';
      status(t.messageSent);
      refreshConversation();
    } catch (err) { refused(err); }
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

  // The service pings every pingInterval and waits pingTimeout for the
  // answer (both announced in its open packet). A socket that heard nothing
  // for both together is dead, even if no close ever arrives (a phone that
  // lost the venue's network keeps such a socket open for minutes): it is
  // dropped and a new one is made. The same bound covers the opening.
  let pingInterval = 25000;
  let pingTimeout = 20000;
  let livenessTimer = null;
  function expectLife(from) {
    clearTimeout(livenessTimer);
    livenessTimer = setTimeout(() => drop(from), pingInterval + pingTimeout);
  }
  function drop(dead) {
    if (dead !== socket) return;
    dead.onmessage = null;
    dead.onclose = null;
    try { dead.close(); } catch (e) { /* already closing */ }
    reconnectSoon(dead);
  }
  function reconnectSoon(old) {
    if (old !== socket) return;
    clearTimeout(livenessTimer);
    socket = null;
    setTimeout(connect, 2000);
  }

  function connect() {
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    const current = new WebSocket(scheme + location.host + '/ws/?EIO=4&transport=websocket');
    socket = current;
    expectLife(current);
    current.onmessage = (e) => {
      expectLife(current);
      const frame = String(e.data);
      if (frame[0] === '0') {
        try {
          const open = JSON.parse(frame.slice(1));
          if (open.pingInterval > 0) pingInterval = open.pingInterval;
          if (open.pingTimeout > 0) pingTimeout = open.pingTimeout;
        } catch (err) { /* keep the defaults */ }
        expectLife(current);
        current.send('40');
        return;
      }
      if (frame === '2') { current.send('3'); return; }
      if (frame.startsWith('40')) {
        state = 'active';
        current.send('42' + JSON.stringify(['join-guest', { eventId, deviceId, sessionId }]));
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
      else if (name === 'ad-show') { ++adGeneration; liveAd = payload; if (!closed) showAd(payload); }
      else if (name === 'ad-hide') { ++adGeneration; liveAd = null; showAd(null); }
      else if (name === 'dj-reply' || name === 'broadcast') refreshConversation();
    };
    current.onclose = () => reconnectSoon(current);
  }

  refresh();
  refreshConversation();
  connect();
})();
