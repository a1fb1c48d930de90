// The DJ's public page: who plays and the event they play at. Everything
// from the service is put on the page as text, never as markup.
(function () {
  'use strict';

  const eventId = decodeURIComponent(location.pathname.split('/')[2] || '');
  const $ = (id) => document.getElementById(id);
  // One language, the one the service set on <html lang> from the browser's
  // Accept-Language.
  const TEXTS = {
    de: {
      guestLink: 'Song wünschen',
      live: 'Jetzt live: Wünsche sind offen.',
      notLive: 'Gerade nicht live.',
      starts: (when) => 'Beginn: ' + when,
      notFound: 'Dieses Event gibt es nicht.',
      network: 'Keine Verbindung – bitte prüfe dein Netz und lade die Seite neu.',
      failed: 'Die Seite konnte nicht geladen werden – bitte versuch es noch einmal.',
    },
    en: {
      guestLink: 'Request a song',
      live: 'Live now: requests are open.',
      notLive: 'Not live right now.',
      starts: (when) => 'Starts ' + when,
      notFound: 'This event does not exist.',
      network: 'No connection – please check your network and reload the page.',
      failed: 'The page could not be loaded – please try again.',
    },
  };
  const lang = TEXTS[document.documentElement.lang] ? document.documentElement.lang : 'de';
  const t = TEXTS[lang];
  for (const el of document.querySelectorAll('[data-text]')) el.textContent = t[el.dataset.text];
  // Dates in the page's language with the browser's own regional form
  // (en-GB, de-AT, …) when it names one, in the browser's time zone.
  const locale = (navigator.languages || []).find((l) => l.toLowerCase().split('-')[0] === lang) || lang;
  const SOCIALS = [
    ['instagram', 'Instagram'], ['tiktok', 'TikTok'], ['soundcloud', 'SoundCloud'], ['youtube', 'YouTube'],
    ['mixcloud', 'Mixcloud'], ['facebook', 'Facebook'], ['whatsappGroup', 'WhatsApp'],
  ];
  const isWebAddress = (value) => typeof value === 'string' && /^https?:\/\/[^\s]+$/i.test(value);

  async function load() {
    let response;
    let data = null;
    try {
      response = await fetch('/api/guest/events/' + encodeURIComponent(eventId) + '/dj');
    } catch (e) {
      $('status').textContent = t.network;
      return;
    }
    try { data = await response.json(); } catch (e) { /* not JSON */ }
    if (!response.ok || !data) {
      $('status').textContent = response.status === 404 ? t.notFound : t.failed;
      return;
    }
    const profile = data.profile || null;
    const name = (profile && profile.profileName) || data.djName || 'DJ';
    $('dj-title').textContent = name;
    document.title = name;
    if (profile) {
      $('dj-bio').textContent = profile.bio || '';
      $('dj-bio').hidden = !profile.bio;
      if (isWebAddress(profile.website)) {
        $('dj-website').href = profile.website;
        $('dj-website').textContent = profile.website;
        $('dj-website').hidden = false;
      }
      const logo = profile.logoUrl || '';
      if (logo.startsWith('/uploads/') || isWebAddress(logo)) {
        $('dj-logo').src = logo;
        $('dj-logo').hidden = false;
      }
      const socials = profile.socials || {};
      for (const [key, label] of SOCIALS) {
        if (typeof socials[key] === 'string' && socials[key]) {
          const item = document.createElement('li');
          item.textContent = label + ': ' + socials[key];
          $('dj-socials').append(item);
        }
      }
    }
    $('dj-event-name').textContent = data.eventName || '';
    $('dj-event-state').textContent = data.isLive ? t.live : t.notLive;
    if (data.startsAt) {
      const start = new Date(data.startsAt);
      if (!isNaN(start)) {
        $('dj-event-start').textContent = t.starts(new Intl.DateTimeFormat(locale, { dateStyle: 'full', timeStyle: 'short' }).format(start));
        $('dj-event-start').hidden = false;
      }
    }
    $('dj-guest-link').href = '/' + encodeURIComponent(eventId);
    $('dj-event').hidden = false;
  }

  load();
})();
