// The verification page: times shown in the viewer's own time zone, in the
// page's language (the service wrote them in its own zone).
(function () {
  'use strict';

  const lang = document.documentElement.lang || 'de';
  const locale = (navigator.languages || []).find((l) => l.toLowerCase().split('-')[0] === lang) || lang;
  const format = new Intl.DateTimeFormat(locale, { dateStyle: 'medium', timeStyle: 'short' });
  for (const time of document.querySelectorAll('time[datetime]')) {
    const when = new Date(time.dateTime);
    if (!isNaN(when)) time.textContent = format.format(when);
  }
})();
