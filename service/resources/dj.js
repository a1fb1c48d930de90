// The DJ's public page: who plays and the event they play at. Everything
// from the service is put on the page as text, never as markup.
(function () {
  'use strict';

  const eventId = decodeURIComponent(location.pathname.split('/')[2] || '');
  const $ = (id) => document.getElementById(id);
  const SOCIALS = [
    ['instagram', 'Instagram'], ['tiktok', 'TikTok'], ['soundcloud', 'SoundCloud'], ['youtube', 'YouTube'],
    ['mixcloud', 'Mixcloud'], ['facebook', 'Facebook'], ['whatsappGroup', 'WhatsApp'],
  ];
  const isWebAddress = (value) => typeof value === 'string' && /^https?:\/\/[^\s]+$/i.test(value);

  async function load() {
    let data;
    try {
      const response = await fetch('/api/guest/events/' + encodeURIComponent(eventId) + '/dj');
      data = await response.json();
      if (!response.ok) throw new Error(data.error || ('Error ' + response.status));
    } catch (e) {
      $('status').textContent = e.message;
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
    $('dj-event-state').textContent = data.isLive ? 'Live now: requests are open.' : 'Not live right now.';
    if (data.startsAt) {
      const start = new Date(data.startsAt);
      if (!isNaN(start)) {
        $('dj-event-start').textContent = 'Starts ' + start.toLocaleString();
        $('dj-event-start').hidden = false;
      }
    }
    $('dj-guest-link').href = '/' + encodeURIComponent(eventId);
    $('dj-event').hidden = false;
  }

  load();
})();
