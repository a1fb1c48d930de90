'''A Secret Service (python3-dbusmock template) that refuses as a locked store does.

Parameter "refusal":
  "none"          answers: the item of account "stored" holds "s3cret", no other is stored
  "dismissed"     the item is locked and the unlock prompt is dismissed
  "unlock-error"  the item is locked and the unlock request fails
  "search-error"  the search fails because the collection is locked
Only plain (unencrypted) sessions are offered, which the client accepts on a
private bus.
'''

import dbus
from dbusmock import mockobject
from gi.repository import GLib

SYSTEM_BUS = False
BUS_NAME = 'org.freedesktop.secrets'
MAIN_OBJ = '/org/freedesktop/secrets'
MAIN_IFACE = 'org.freedesktop.Secret.Service'

ITEM = '/org/freedesktop/secrets/collection/login/1'
SESSION = '/org/freedesktop/secrets/session/1'
PROMPT = '/org/freedesktop/secrets/prompt/1'
PROMPT_IFACE = 'org.freedesktop.Secret.Prompt'


def load(mock, parameters):
    refusal = parameters.get('refusal', 'none')

    def open_session(self, algorithm, _input):
        if algorithm != 'plain':
            raise dbus.exceptions.DBusException('only plain sessions', name='org.freedesktop.DBus.Error.NotSupported')
        return (dbus.String('', variant_level=1), dbus.ObjectPath(SESSION))

    def search_items(self, attributes):
        if refusal == 'search-error':
            raise dbus.exceptions.DBusException('the collection is locked', name='org.freedesktop.Secret.Error.IsLocked')
        stored = attributes.get('user') == 'stored' and attributes.get('type', 'plaintext') == 'plaintext'
        items = dbus.Array([dbus.ObjectPath(ITEM)] if stored or refusal != 'none' else [], signature='o')
        empty = dbus.Array([], signature='o')
        return (items, empty) if refusal == 'none' else (empty, items)

    def unlock(self, _objects):
        if refusal == 'unlock-error':
            raise dbus.exceptions.DBusException('no prompter to unlock with', name='org.freedesktop.DBus.Error.AccessDenied')
        return (dbus.Array([], signature='o'), dbus.ObjectPath(PROMPT))

    def get_secrets(self, items, _session):
        return dbus.Dictionary({dbus.ObjectPath(ITEM): (dbus.ObjectPath(SESSION), dbus.ByteArray(b''),
                                                        dbus.ByteArray(b's3cret'), 'text/plain')},
                               signature='o(oayays)')

    mock.AddMethod(MAIN_IFACE, 'OpenSession', 'sv', 'vo', open_session)
    mock.AddMethod(MAIN_IFACE, 'SearchItems', 'a{ss}', 'aoao', search_items)
    mock.AddMethod(MAIN_IFACE, 'Unlock', 'ao', 'aoo', unlock)
    mock.AddMethod(MAIN_IFACE, 'GetSecrets', 'aoo', 'a{o(oayays)}', get_secrets)
    mock.AddProperties(MAIN_IFACE, dbus.Dictionary({
        'Collections': dbus.Array([dbus.ObjectPath('/org/freedesktop/secrets/collection/login')], signature='o'),
    }, signature='sv'))

    def prompt(self, _window):
        # The DJ closes the prompt; the answer comes after the call's reply,
        # as from a real prompt.
        def dismiss():
            self.EmitSignal(PROMPT_IFACE, 'Completed', 'bv', [True, dbus.Array([], signature='o', variant_level=1)])
            return False
        GLib.idle_add(dismiss)

    mock.AddObject(PROMPT, PROMPT_IFACE, {}, [])
    mockobject.get_object(PROMPT).AddMethod(PROMPT_IFACE, 'Prompt', 's', '', prompt)
    mockobject.get_object(PROMPT).AddMethod(PROMPT_IFACE, 'Dismiss', '', '', '')
