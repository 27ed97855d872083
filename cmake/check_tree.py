#!/usr/bin/env python3
"""Checks the source tree against the suite's structure rules.

  check_tree.py layering ROOT   every #include "..." against the layer rules,
                                the foundation's forward declarations, and no
                                media library export called from the conference
                                client or the camera view but through the bindings
  check_tree.py rawcalls ROOT   no raw handle, module, registry, lock, socket or
                                GDI object calls outside the class layer (allow
                                list aside)

Prints one line per breach and exits 1 when there is any. docs/architecture.md
explains the rules; this file is their one mechanical statement.
"""
import os
import re
import sys
import tempfile

SOURCE_ENDINGS = ('.cpp', '.h', '.c', '.hpp', '.rc')

# Folders of the main program, top first: the conference client holds the
# camera view, which asks it only through its host interface; both call the
# media libraries through the bindings.
PROGRAM = 'brivant/'
CONFERENCE = 'conference/'
VIEW = 'view/'
UPPER = (CONFERENCE, VIEW)
BINDINGS = 'media/bindings/'
MAIN_PROGRAM = (PROGRAM,) + UPPER + ('imageview/', BINDINGS)

# The conference window's class: named only by its own files, by the program
# that creates it, and by tests. Its children and the managers reach it
# through the interfaces it implements (CUserListOwner, CConferenceEvents,
# CSettingsDialogOwner) or the messages they send their parent.
WINDOW_HEADER = 'conference/DlgConfceEx.h'
WINDOW_FILES = (WINDOW_HEADER, 'conference/DlgConfceEx.cpp', 'conference/DlgConfceCommands.cpp')

# The foundation's headers that other deliverables may use: the core library
# (logging binding, locks, folder helpers), the shared packet tokenizer and
# the launcher's start signal (the program sends it, the launcher waits).
FOUNDATION_CORE = (
    'foundation/LoggerBinding.h',
    'foundation/CritSection.h',
    'foundation/MultiThreadSync.h',
    'foundation/AppUtils.h',
    'foundation/PathUtils.h',
    'foundation/PktParser.h',
    'foundation/StartSignal.h',
)

# Pure protocol and format cores the stand-ins and their tests share with
# the product: they speak what the product speaks.
SHARED_CORES = (
    'media/proxy/RelayPacket.h',
    'media/tsfilter/TsDemux.h',
)


def is_test_code(path):
    """Tests, test hosts, test doubles and benchmarks: what no product runs."""
    name = os.path.basename(path)
    return (name.endswith('_test.cpp') or 'TestSupport' in name or name.endswith('Peer.cpp')
            or path.startswith(('bench/', 'testsupport/', 'fuzz/', 'brivant/meeting/',
                                 'brivant/demo/'))
            or '/devcheckdouble/' in path
            or name.startswith('test_'))


# The outside components' interfaces: what the product calls and the
# stand-ins implement. Below every layer; they stand on the platform alone.
INTERFACES = 'interfaces/'
# What the foundation itself stands on.
FOUNDATION_BASE = ('classlib/', 'foundation/', INTERFACES, 'resources/')


def breaches_of(source, target):
    """Why source may not include target, or None when it may."""
    if source.startswith(INTERFACES) and not target.startswith(INTERFACES):
        return 'the outside components\' interfaces stand on the platform alone'
    if target.startswith('outside/') and not source.startswith('outside/') and not is_test_code(source):
        return 'product code includes no stand-in: the outside components\' interfaces are in ' + INTERFACES
    if target.startswith('testsupport/'):
        return None if is_test_code(source) else 'test support is for tests, test hosts and benchmarks only'
    # Tests of the layers below run on the program's objects and main dialog.
    if target.startswith(PROGRAM) and not source.startswith(PROGRAM) and not is_test_code(source):
        return 'the program (%s) is the top: only its own files and tests include it' % PROGRAM
    if target == WINDOW_HEADER and source not in WINDOW_FILES and not source.startswith(PROGRAM) \
            and not is_test_code(source):
        return 'only the conference window\'s own files, the program and tests name the window\'s class'
    if source.startswith('classlib/') and not target.startswith('classlib/'):
        return 'the class layer stands on Win32 and COM alone'
    if source.startswith(VIEW) and target.startswith(CONFERENCE):
        return 'the camera view is below the conference client: it asks through view/ConferenceHost.h'
    if source.startswith('foundation/') and not target.startswith(FOUNDATION_BASE) and not is_test_code(source):
        return 'the foundation stands on the class layer, the interfaces and the resources alone'
    if source.startswith('imageview/') and target.startswith(UPPER + (BINDINGS,)):
        return 'the picture viewer engine is below the media bindings, the conference client and the camera view'
    if source.startswith(BINDINGS) and target.startswith(UPPER):
        return 'the media bindings are below the conference client and the camera view'
    if not source.startswith(MAIN_PROGRAM + ('foundation/', 'testsupport/', 'bench/', 'fuzz/')):
        if target.startswith(MAIN_PROGRAM):
            return 'only the main program includes its own layers'
        if target.startswith('foundation/') and target not in FOUNDATION_CORE:
            return 'other deliverables use only the foundation core: ' + ', '.join(FOUNDATION_CORE)
    if source.startswith('dshowbase/') and not target.startswith(('dshowbase/', 'classlib/')) \
            and target not in FOUNDATION_CORE:
        return 'the DirectShow base classes stand on the class layer and the foundation core'
    if source.startswith('outside/') and target.startswith('media/') and target not in SHARED_CORES:
        return 'stand-ins share only pure cores with the product: ' + ', '.join(SHARED_CORES)
    return None


def source_files(root):
    for folder, dirs, files in os.walk(root):
        rel = os.path.relpath(folder, root).replace(os.sep, '/')
        # Build folders (build/, build-NAME/) and hidden folders are not sources.
        dirs[:] = sorted(d for d in dirs if not d.startswith(('.', 'build')))
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                yield name if rel == '.' else rel + '/' + name


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def resolve(root, source, included):
    """The tree path of an included file: beside the source first, then from the root."""
    beside = os.path.normpath(os.path.join(os.path.dirname(source), included)).replace(os.sep, '/')
    if os.path.exists(os.path.join(root, beside)):
        return beside
    return os.path.normpath(included).replace(os.sep, '/')


# Includes planted alone in a scratch tree, and whether the rules refuse
# them: a rule that stops refusing what it stands for fails the test.
PLANTED = (
    ('conference/DlgUserList.cpp', WINDOW_HEADER, True),
    ('conference/MngrCtrlPacket.cpp', WINDOW_HEADER, True),
    ('conference/SettingsDialog.cpp', WINDOW_HEADER, True),
    ('view/DlgVideo.cpp', WINDOW_HEADER, True),
    ('conference/DlgConfceCommands.cpp', WINDOW_HEADER, False),
    ('brivant/BrivantDlg.cpp', WINDOW_HEADER, False),
    ('foundation/DeviceCheck.cpp', 'devcheck/ComDlgFactory.h', True),
    ('foundation/DeviceCheck.cpp', 'view/DlgVideo.h', True),
    ('foundation/DeviceCheck.cpp', 'interfaces/ComDlgFactory.h', False),
    ('conference/ConfWindow_test.cpp', WINDOW_HEADER, False),
    ('conference/DlgConfceEx.cpp', PROGRAM + 'BrivantDlg.h', True),
    ('conference/Login_test.cpp', PROGRAM + 'BrivantDlg.h', False),
    ('foundation/AppUtils.cpp', 'conference/MngrServer.h', True),
    ('classlib/Handle.cpp', 'foundation/AppUtils.h', True),
    ('view/Planted.cpp', 'conference/MngrConfce.h', True),
    ('view/Planted_test.cpp', 'conference/ConferenceObjects.h', True),
    ('media/bindings/Planted.cpp', 'view/DlgVideo.h', True),
    ('foundation/Planted.cpp', 'media/bindings/ModuleStarter.h', True),
    ('media/audio/Planted.cpp', 'outside/include/transcript.h', True),
    ('conference/Planted.cpp', 'outside/confserver/ConfServer.h', True),
    ('interfaces/planted.h', 'classlib/Sync.h', True),
)


def planted_breaches(cases, files_of, check, described):
    """What is wrong with a rule on its planted cases (each ending in whether
    it is to be refused): files_of makes a case's scratch tree."""
    return ['planted %s: %s' % (described(*case[:-1]), 'not refused' if case[-1] else 'refused')
            for case in cases if refused_in_scratch(files_of(*case[:-1]), check) != case[-1]]


def check_planted():
    return planted_breaches(PLANTED, lambda source, target: {target: '', source: '#include "%s"\n' % target},
                            check_tree_layering, lambda source, target: '%s including %s' % (source, target))


def check_layering(root):
    return (check_planted() + check_planted_declarations() + check_planted_media_calls()
            + check_tree_layering(root) + check_forward_declarations(root) + check_media_calls(root))


def write_tree(root, files):
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), 'w', encoding='utf-8') as planted:
            planted.write(text)


def refused_in_scratch(files, check):
    """Whether a rule finds a breach in a scratch tree of only these files (path -> text)."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        return bool(check(root))


STRING_OR_COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/|L?"(?:\\.|[^"\\\n])*"|L?\'(?:\\.|[^\'\\\n])*\'', re.S)


def code_of(text):
    """The text with comments and string and character literals blanked, lines kept."""
    return STRING_OR_COMMENT.sub(lambda match: re.sub(r'[^\n]', ' ', match.group(0)), text)


def read_code(root, source):
    with open(os.path.join(root, source), encoding='utf-8', errors='replace') as text:
        return code_of(text.read())


# A class or struct with a body (a base list or its brace follows its name);
# an export macro may stand between the keyword and the name.
CLASS_DEFINITION = re.compile(r'\b(?:class|struct)\s+(?:[A-Z_]+_DECL\s+)?([A-Za-z_]\w*)\s*(?:final\s*)?(?=[:{])(?!::)')
FORWARD_DECLARATION = re.compile(r'^[ \t]*(?:class|struct)\s+([A-Za-z_]\w*)\s*;', re.M)


def class_homes(root):
    """Where each class of the product is defined: name -> the files."""
    homes = {}
    for source in source_files(root):
        if not source.endswith(('.h', '.hpp', '.cpp')) or is_test_code(source):
            continue
        for match in CLASS_DEFINITION.finditer(read_code(root, source)):
            homes.setdefault(match.group(1), set()).add(source)
    return homes


def check_forward_declarations(root):
    """A forward declaration names its class as an include of its header would:
    the foundation may not name a class of a layer above it."""
    homes = None
    found = []
    for source in source_files(root):
        if not source.startswith('foundation/') or is_test_code(source):
            continue
        code = read_code(root, source)
        for match in FORWARD_DECLARATION.finditer(code):
            if homes is None:
                homes = class_homes(root)
            where = homes.get(match.group(1), set())
            above = sorted(home for home in where if breaches_of(source, home))
            # A name also defined within reach is taken to be that class.
            if above and len(above) == len(where):
                number = code.count('\n', 0, match.start()) + 1
                found.append('%s:%d: declares class %s of %s: the foundation names no class above it'
                             % (source, number, match.group(1), above[0]))
    return found


# Forward declarations planted in a scratch tree beside a class in each
# place, and whether the rules refuse them.
PLANTED_DECLARATIONS = (
    ('foundation/Planted.h', 'conference/PlantedWindow.h', True),
    ('foundation/Planted.h', PROGRAM + 'PlantedWindow.h', True),
    ('foundation/Planted.h', 'classlib/PlantedWindow.h', False),
    ('foundation/Planted.h', 'foundation/PlantedWindow.h', False),
    ('foundation/Planted_test.cpp', 'conference/PlantedWindow.h', False),
)


def check_planted_declarations():
    return planted_breaches(PLANTED_DECLARATIONS,
                            lambda source, home: {home: 'class CPlantedWindow : public CWnd\n{\n};\n',
                                                  source: '#pragma once\n\nclass CPlantedWindow;\n'},
                            check_forward_declarations,
                            lambda source, home: '%s declaring a class of %s' % (source, home))


# The media libraries, whose exports the conference client and the camera
# view call only through the bindings (media/bindings/), where tests put in
# their doubles. Their exports are the functions their headers declare with
# the export macro.
MEDIA_LIBRARIES = ('media/proxy/', 'media/audio/', 'media/video/', 'media/camdevice/')
EXPORT_DECLARATION = re.compile(r'^[ \t]*RUVO\w*_(?:API|DECL)\b[^;(]*?\b([A-Za-z_]\w*)\s*\(', re.M)
CALL = re.compile(r'(?<![\w.>])(?:::)?([A-Za-z_]\w*)\s*\(')


def media_exports(root):
    exports = set()
    for source in source_files(root):
        if source.startswith(MEDIA_LIBRARIES) and source.endswith('.h'):
            exports.update(EXPORT_DECLARATION.findall(read_code(root, source)))
    return exports


def check_media_calls(root):
    exports = media_exports(root)
    found = []
    for source in source_files(root):
        if not source.startswith(UPPER) or is_test_code(source):
            continue
        code = read_code(root, source)
        for match in CALL.finditer(code):
            if match.group(1) in exports:
                number = code.count('\n', 0, match.start()) + 1
                found.append('%s:%d: calls %s: the conference client and the camera view call the media '
                             'libraries through the bindings (%s)' % (source, number, match.group(1), BINDINGS))
    return found


# Calls planted in a scratch tree beside an export, and whether the rules refuse them.
PLANTED_MEDIA_CALLS = (
    ('conference/Planted.cpp', 'void Leave() { RuvoRUDProxy_Logout(); }', True),
    ('view/Planted.cpp', 'void Leave()\n{\n    ::RuvoRUDProxy_Logout ();\n}', True),
    ('conference/Planted.cpp', 'void Leave() { GetModuleStarter().ProxyLogout(); }', False),
    ('conference/Planted.cpp', '// Once RuvoRUDProxy_Logout() returns the server forgets us.', False),
    ('conference/Planted.cpp', 'void Leave() { Log(L"RuvoRUDProxy_Logout()"); }', False),
    ('conference/Planted_test.cpp', 'void Leave() { RuvoRUDProxy_Logout(); }', False),
    (BINDINGS + 'Planted.cpp', 'void Leave() { RuvoRUDProxy_Logout(); }', False),
)


def check_planted_media_calls():
    export = 'RUVOPROXY_API void RuvoRUDProxy_Logout(void);\n'
    return planted_breaches(PLANTED_MEDIA_CALLS,
                            lambda source, code: {'media/proxy/RuvoProxy.h': export, source: code + '\n'},
                            check_media_calls, lambda source, code: '%s with %r' % (source, code))


def check_tree_layering(root):
    found = []
    for source in source_files(root):
        with open(os.path.join(root, source), encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, source, match.group(1))
                why = breaches_of(source, target)
                if why:
                    found.append('%s:%d: includes %s: %s' % (source, number, target, why))
    return found


# A call with an argument: an owner's own member of the same name (DeleteObject())
# takes none.
RAW_CALLS = re.compile(r'(?<![\w:.>])(?:::)?(CloseHandle|RegCloseKey|FreeLibrary|EnterCriticalSection|'
                       r'LeaveCriticalSection|InitializeCriticalSection|DeleteCriticalSection|'
                       r'closesocket|DeleteObject)\s*\((?!\s*\))')


def allowed_raw_call_files(root):
    allowed = set()
    with open(os.path.join(root, 'cmake', 'raw_calls_allowed.txt'), encoding='utf-8') as text:
        for line in text:
            line = line.split('#', 1)[0].strip()
            if line:
                allowed.add(line)
    return allowed


def check_raw_calls(root):
    allowed = allowed_raw_call_files(root)
    found = []
    for source in source_files(root):
        if source.startswith('classlib/') or source in allowed:
            continue
        with open(os.path.join(root, source), encoding='utf-8', errors='replace') as text:
            for number, line in enumerate(text, 1):
                code = line.split('//', 1)[0]
                match = RAW_CALLS.search(code)
                if match:
                    found.append('%s:%d: raw %s: use the class layer\'s owner (classlib/Handle.h, '
                                 'classlib/Sync.h, classlib/Socket.h, classlib/window/Gdi.h) or add the '
                                 'file to cmake/raw_calls_allowed.txt with the reason'
                                 % (source, number, match.group(1)))
    return found


def main(argv):
    if len(argv) != 3 or argv[1] not in ('layering', 'rawcalls'):
        print(__doc__)
        return 2
    root = os.path.abspath(argv[2])
    found = check_layering(root) if argv[1] == 'layering' else check_raw_calls(root)
    for line in found:
        print(line)
    print('%s: %d breach(es)' % (argv[1], len(found)))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
