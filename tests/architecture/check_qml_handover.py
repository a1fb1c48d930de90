#!/usr/bin/env python3
"""Every object a QML layout is handed is typed: runs qmllint over the QML of
src/ with the build's modules and fails on a property it cannot find on an
object handed in untyped (QObject) or on one of our own types, and on a
property whose type it cannot resolve. Such a warning means a layout reads
what it likes off an object no check can see.

Usage: check_qml_handover.py <source root> <build qml folder> <qmllint> [files...]
With files, only those are checked (the check's own test uses it).
"""

import json
import os
import re
import subprocess
import sys

# Layouts whose hand-over is not typed yet. The list only shrinks: a file
# converted leaves it, and a listed file found clean fails the check until it
# is taken off.
NOT_YET_TYPED = {
    "src/console/CompactMessageRow.qml",
    "src/console/CompactRequestRow.qml",
    "src/console/CompactRequestsTab.qml",
    "src/console/CompactTopVoteRow.qml",
    "src/console/CompactTopVotesTab.qml",
    "src/console/CompactWishlistRow.qml",
    "src/console/CompactWishlistTab.qml",
    "src/console/DashboardQRCard.qml",
    "src/console/NowPlayingBar.qml",
    "src/console/RecentRequestsView.qml",
    "src/console/RequestDetailRow.qml",
    "src/console/RequestRowView.qml",
    "src/console/StatsCardsView.qml",
    "src/overlay/OverlayColorWell.qml",
    "src/overlay/OverlayPreviewWeb.qml",
    "src/screens/ads/AdManagerView.qml",
    "src/screens/events/EventDateTimePicker.qml",
    "src/screens/library/LibraryNameSheet.qml",
    "src/screens/library/RenameLibrarySheet.qml",
    "src/screens/matching/AppleMusicMatchView.qml",
    "src/screens/matching/MatchImportBar.qml",
    "src/screens/matching/MatchReview.qml",
    "src/screens/matching/MatchSourcePicker.qml",
    "src/screens/matching/SpotifyDevGuide.qml",
    "src/screens/matching/SpotifyMatchView.qml",
    "src/screens/media/AnimatedStoryGeneratorView.qml",
    "src/screens/media/AnniversarySection.qml",
    "src/screens/media/CanvasPreview.qml",
    "src/screens/media/DesignerToolbar.qml",
    "src/screens/media/FormatCards.qml",
    "src/screens/media/MediaToggle.qml",
    "src/screens/media/QRPrintDesignerView.qml",
    "src/screens/media/SocialMediaGeneratorView.qml",
    "src/screens/media/StoryMusicSection.qml",
    "src/screens/moderation/ModerationView.qml",
    "src/screens/playlists/PlaylistsView.qml",
    "src/screens/settings/SettingsView.qml",
    "src/ui/DesignColorWell.qml",
    "src/ui/ImageDropZone.qml",
    "src/ui/SaveFileDialog.qml",
    "src/ui/SharedSaveDialog.qml",
    "src/ui/Spinner.qml",
}

# Property lookups on Qt's own types (a delegate's parent chain, a map of
# values) are no hand-over; on QObject or on one of our types they are.
QT_TYPE = re.compile(r'^(QQuick|QQml|QVariant|QString|QUrl|QWindow|QJS|Dialog|void\*)')
NOT_FOUND = re.compile(r'not found on type "([^"]*)"')


def handover_faults(report):
    faults = []
    for entry in report.get("files", []):
        path = entry.get("filename", "")
        for warning in entry.get("warnings", []):
            message = warning.get("message", "")
            line = warning.get("line", 0)
            if message.startswith("No type found for property"):
                faults.append((path, line, message))
                continue
            match = NOT_FOUND.search(message)
            if match and not QT_TYPE.match(match.group(1)):
                faults.append((path, line, message))
    return faults


def lint(qmllint, qml_dir, files):
    out = subprocess.run([qmllint, "--json", "-", "-I", qml_dir, *files],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        return json.loads(out.stdout)
    except json.JSONDecodeError:
        sys.stderr.write(out.stdout + out.stderr)
        raise SystemExit("qmllint gave no report")


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    root, qml_dir, qmllint = sys.argv[1:4]
    chosen = sys.argv[4:]
    src = os.path.join(root, "src")
    if chosen:
        files = [os.path.abspath(f) for f in chosen]
        pending = set()
    else:
        files = []
        for folder, _, names in os.walk(src):
            for name in sorted(names):
                if name.endswith(".qml"):
                    files.append(os.path.abspath(os.path.join(folder, name)))
        pending = {os.path.abspath(os.path.join(root, p)) for p in NOT_YET_TYPED}
        missing = [p for p in NOT_YET_TYPED if not os.path.exists(os.path.join(root, p))]
        if missing:
            print("listed as not yet typed but not there: " + ", ".join(missing))
            return 1

    faults = handover_faults(lint(qmllint, qml_dir, sorted(files)))
    by_file = {}
    for path, line, message in faults:
        by_file.setdefault(os.path.abspath(path), []).append((line, message))

    status = 0
    for path in sorted(by_file):
        if path in pending:
            continue
        for line, message in sorted(by_file[path]):
            print(f"{os.path.relpath(path, root)}:{line}: {message}")
        status = 1
    for path in sorted(pending):
        if path not in by_file:
            print(f"{os.path.relpath(path, root)}: typed now, take it off NOT_YET_TYPED")
            status = 1
    if status == 0:
        print(f"{len(files) - len(pending)} QML files checked, every hand-over typed"
              + (f"; {len(pending)} not yet typed" if pending else ""))
    return status


if __name__ == "__main__":
    sys.exit(main())
