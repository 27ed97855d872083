#!/usr/bin/env python3
"""Checks the source tree against the suite's structure rules.

  check_tree.py layering ROOT   every #include "..." against the layer rules,
                                the foundation's forward declarations, and no
                                media library export called from the conference
                                client or the camera view but through the bindings
  check_tree.py rawcalls ROOT   no raw handle, module, registry, lock, socket or
                                GDI object calls outside the class layer (allow
                                list aside)
  check_tree.py classsize ROOT [--report]
                                no class of the conference client or the camera
                                view over the size limits (allow list aside);
                                --report prints the largest classes' sizes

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

# The conference window's class: named only by its own files (with the
# parts it is made of, which live beside it), by the program that creates it,
# and by tests. Its children and the managers reach it through the interfaces
# it and its parts implement (CUserListOwner, CConferenceEvents,
# CSettingsDialogOwner) or the messages they send their parent.
WINDOW_HEADER = 'conference/DlgConfceEx.h'
WINDOW_FILES = (WINDOW_HEADER, 'conference/DlgConfceEx.cpp',
                'conference/ConfMeeting.cpp', 'conference/ConfLoginView.cpp',
                'conference/ConfToolButtons.cpp', 'conference/ConfCommands.cpp')

# The foundation's headers that other deliverables may use: the core library
# (logging binding, locks, folder helpers, the check that an AVI file on disk
# is whole, which every recorder makes after its writes, the putting of a
# finished recording at its path whole and the room its joined file takes),
# the shared packet tokenizer and the launcher's start signal (the program
# sends it, the launcher waits).
FOUNDATION_CORE = (
    'foundation/LoggerBinding.h',
    'foundation/CritSection.h',
    'foundation/MultiThreadSync.h',
    'foundation/AppUtils.h',
    'foundation/PathUtils.h',
    'foundation/PktParser.h',
    'foundation/StartSignal.h',
    'foundation/AviWhole.h',
    'foundation/AviWholeFile.h',
    'foundation/FilePlacement.h',
    'foundation/JoinedSize.h',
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
    ('conference/ConfCommands.cpp', WINDOW_HEADER, False),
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
                number = line_of(code, match.start())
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
                number = line_of(code, match.start())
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


# The size limits of a class of the conference client and the camera view:
# its lines (the class body and the out-of-line definitions of its member
# functions) and its member functions (declared in the body, inline ones,
# constructors and destructor among them).
CLASS_MAX_LINES = 800
CLASS_MAX_FUNCTIONS = 50
SIZED = UPPER

# Classes over the limits until their split is merged. To be emptied: a
# class leaves the list once it is within the limits.
CLASS_SIZE_ALLOWED = ()


def matching(code, start, opening, closing):
    """The index just past the bracket that closes the one at start."""
    depth = 0
    for index in range(start, len(code)):
        if code[index] == opening:
            depth += 1
        elif code[index] == closing:
            depth -= 1
            if depth == 0:
                return index + 1
    return len(code)


NAMESPACE_OPENING = re.compile(r'(?:\bnamespace(?:\s+[\w:]+)?|\bextern\s+"C")\s*$')
ACCESS = re.compile(r'^\s*(?:(?:public|protected|private)\s*:(?!:)\s*)+')


def top_level_classes(code):
    """The classes at namespace level: (name, start, end of body) with start at
    the keyword and the end past the closing brace."""
    classes = []
    index = 0
    depth = 0  # braces other than namespaces'
    while index < len(code):
        char = code[index]
        if char == '{':
            if depth == 0 and NAMESPACE_OPENING.search(code[max(0, index - 200):index]):
                index += 1
                continue
            if depth == 0:
                head = None
                # The brace itself is in the range: a head without a base list
                # looks ahead to it.
                for match in CLASS_DEFINITION.finditer(code, max(0, index - 2000), index + 1):
                    head = match
                # The head belongs to this brace when only a base list lies between.
                if head is not None and re.fullmatch(r'\s*(?::[^;{}()]*)?\s*', code[head.end():index]) \
                        and not re.search(r'\benum\s*$', code[:head.start()]):
                    end = matching(code, index, '{', '}')
                    classes.append((head.group(1), head.start(), index, end))
                    index = end
                    continue
            index = matching(code, index, '{', '}')
            continue
        index += 1
    return classes


SKIPPED_MEMBERS = re.compile(r'^(?:typedef|using|friend|enum|class|struct|union|static_assert)\b')
TEMPLATE_HEAD = re.compile(r'^template\s*<')


def strip_angles(text):
    """The text without template argument lists (a < that a > closes on the same level)."""
    out = []
    depth = 0
    for char in text:
        if char == '<':
            depth += 1
        elif char == '>' and depth:
            depth -= 1
        elif depth == 0:
            out.append(char)
    return ''.join(out)


def is_member_function(statement):
    """Whether a member declaration of a class body declares a function."""
    text = ACCESS.sub('', statement).strip()
    if TEMPLATE_HEAD.match(text):
        text = text[matching(text.replace('<', '(').replace('>', ')'), text.index('<'), '(', ')'):].strip()
    if not text or SKIPPED_MEMBERS.match(text):
        return False
    if 'operator' in re.findall(r'\w+', text.split('(', 1)[0]):
        return not re.search(r'=\s*delete\s*$', text)
    head = strip_angles(text.split('(', 1)[0]) if '(' in text else None
    if head is None or '=' in head or not re.search(r'[\w~]\s*$', head):
        return False
    inside = text.split('(', 1)[1].lstrip()
    if inside.startswith(('*', '&', '__stdcall', 'WINAPI', 'CALLBACK', '__cdecl')):
        return False  # a pointer to a function
    return not re.search(r'=\s*delete\s*$', text)


def member_functions(body):
    """How many member functions a class body (the text inside its braces) declares."""
    count = 0
    statement = []
    index = 0
    while index < len(body):
        char = body[index]
        if char == '{':
            end = matching(body, index, '{', '}')
            text = ''.join(statement)
            if '(' in strip_angles(text.split('=', 1)[0]) or 'operator' in text:
                # An inline function's body ends its declaration.
                if is_member_function(text):
                    count += 1
                statement = []
            else:
                statement.append(' ')  # a nested type's body or a brace initialiser
            index = end
            continue
        if char == '(':
            end = matching(body, index, '(', ')')
            statement.append(body[index:end])
            index = end
            continue
        if char == ';':
            if is_member_function(''.join(statement)):
                count += 1
            statement = []
        elif char == ':' and re.fullmatch(r'\s*(?:public|protected|private)\s*', ''.join(statement)) \
                and body[index + 1:index + 2] != ':':
            statement = []
        else:
            statement.append(char)
        index += 1
    return count


def line_of(code, index):
    return code.count('\n', 0, index) + 1


def out_of_line_lines(code, names):
    """Lines of the out-of-line member function definitions in a source: name -> lines."""
    lines = {}
    pattern = re.compile(r'\b(%s)\s*::\s*(?:~\s*)?(?:operator\s*[^\s(]+|[A-Za-z_]\w*)\s*\('
                         % '|'.join(re.escape(name) for name in names))
    index = 0
    while index < len(code):
        char = code[index]
        if char == '{':
            if NAMESPACE_OPENING.search(code[max(0, index - 200):index]):
                index += 1
                continue
            index = matching(code, index, '{', '}')
            continue
        if char == '}':
            index += 1
            continue
        follows_name = index > 0 and (code[index - 1].isalnum() or code[index - 1] in '_:')
        match = None if follows_name else pattern.match(code, index)
        if match is None:
            index += 1
            continue
        after = matching(code, match.end() - 1, '(', ')')
        # Qualifiers, then a constructor's initialisers, then the body; a ';' first: no definition.
        cursor = after
        initialisers = False
        while cursor < len(code) and code[cursor] != ';':
            char = code[cursor]
            if char == '(':
                cursor = matching(code, cursor, '(', ')')
                continue
            if char == ':' and code[cursor + 1:cursor + 2] != ':' and code[cursor - 1] != ':':
                initialisers = True
            elif char == '{':
                # In the initialisers a brace right after a member's name initialises it.
                if initialisers and re.search(r'[\w>]\s*$', code[after:cursor]):
                    cursor = matching(code, cursor, '{', '}')
                    continue
                break
            cursor += 1
        if cursor >= len(code) or code[cursor] == ';':
            index = after
            continue
        end = matching(code, cursor, '{', '}')
        start_line = line_of(code, code.rfind('\n', 0, match.start()) + 1)
        lines[match.group(1)] = lines.get(match.group(1), 0) + line_of(code, end - 1) - start_line + 1
        index = end
    return lines


def class_sizes(root):
    """The classes of the sized layers: name -> (home, lines, member functions)."""
    sizes = {}
    sources = [source for source in source_files(root)
               if source.endswith(('.h', '.hpp', '.cpp')) and not is_test_code(source)]
    codes = {source: read_code(root, source) for source in sources}
    for source in sources:
        if not source.startswith(SIZED):
            continue
        code = codes[source]
        for name, start, brace, end in top_level_classes(code):
            body_lines = line_of(code, end - 1) - line_of(code, start) + 1
            functions = member_functions(code[brace + 1:end - 1])
            home, lines, count = sizes.get(name, (source, 0, 0))
            sizes[name] = (home, lines + body_lines, count + functions)
    if sizes:
        for source in sources:
            if not source.endswith('.cpp'):
                continue
            for name, lines in out_of_line_lines(codes[source], sorted(sizes)).items():
                home, total, count = sizes[name]
                sizes[name] = (home, total + lines, count)
    return sizes


def check_class_sizes(root, allowed=CLASS_SIZE_ALLOWED):
    found = []
    for name, (home, lines, functions) in sorted(class_sizes(root).items()):
        if name in allowed:
            continue
        if lines > CLASS_MAX_LINES:
            found.append('%s: class %s has %d lines (at most %d)' % (home, name, lines, CLASS_MAX_LINES))
        if functions > CLASS_MAX_FUNCTIONS:
            found.append('%s: class %s has %d member functions (at most %d)'
                         % (home, name, functions, CLASS_MAX_FUNCTIONS))
    return found


def planted_class(name, functions, lines, base=' : public CWnd'):
    """A class with that many member functions (half of them inline) whose
    out-of-line definitions make up about that many lines in all."""
    declared = ['    %s(int value);\n' % name, '    ~%s();\n' % name]
    declared += ['    int Inline%d() const { return %d; }\n' % (i, i) for i in range(functions // 2)]
    declared += ['    void Member%d();\n' % i for i in range(functions - 2 - functions // 2)]
    header = ('class %s%s\n{\npublic:\n%s\nprivate:\n    int m_value{0};\n'
              '    void (*m_callback)(int);\n    using Callback = void (*)(int);\n'
              '    struct Part { int a; int b() const { return a; } };\n};\n' % (name, base, ''.join(declared)))
    body = max(0, lines - header.count('\n') - 10)
    source = ('#include "Planted.h"\n\n%s::%s(int value)\n    : m_value{value},\n      m_callback(nullptr)\n{\n'
              '%s}\n\n%s::~%s()\n{\n}\n' % (name, name, '    ++m_value;\n' * body, name, name))
    return header, source


# Classes planted alone in a scratch tree, and whether the rule refuses them;
# one without a base class.
PLANTED_CLASSES = (
    ('conference/Planted', CLASS_MAX_FUNCTIONS + 1, 100, True, ' : public CWnd'),
    ('conference/Planted', CLASS_MAX_FUNCTIONS + 1, 100, True, ''),
    ('view/Planted', 10, CLASS_MAX_LINES + 20, True, ' : public CWnd'),
    ('conference/Planted', CLASS_MAX_FUNCTIONS, CLASS_MAX_LINES - 20, False, ' : public CWnd'),
    ('foundation/Planted', CLASS_MAX_FUNCTIONS + 1, CLASS_MAX_LINES + 20, False, ' : public CWnd'),
)


def check_planted_classes():
    found = []
    for stem, functions, lines, refused, base in PLANTED_CLASSES:
        with tempfile.TemporaryDirectory() as root:
            header, source = planted_class('CPlanted', functions, lines, base)
            write_tree(root, {stem + '.h': header, stem + '.cpp': source})
            sizes = class_sizes(root).get('CPlanted')
            if bool(check_class_sizes(root, ())) != refused or (stem.startswith(SIZED) and (
                    sizes is None or sizes[2] != functions or abs(sizes[1] - lines) > 12)):
                found.append('planted %s with %d member functions and about %d lines: %s (measured %s)'
                             % (stem, functions, lines, 'not refused' if refused else 'refused', sizes))
    return found


def class_size_report(root, count=15):
    rows = sorted(class_sizes(root).items(), key=lambda item: (-item[1][1], item[0]))[:count]
    lines = ['%-24s %6s %9s  %s' % ('class', 'lines', 'functions', 'defined in')]
    for name, (home, total, functions) in rows:
        mark = '  (allowed for now)' if name in CLASS_SIZE_ALLOWED else ''
        lines.append('%-24s %6d %9d  %s%s' % (name, total, functions, home, mark))
    return lines


def main(argv):
    if len(argv) == 4 and argv[1] == 'classsize' and argv[3] == '--report':
        for line in class_size_report(os.path.abspath(argv[2])):
            print(line)
        return 0
    if len(argv) != 3 or argv[1] not in ('layering', 'rawcalls', 'classsize'):
        print(__doc__)
        return 2
    root = os.path.abspath(argv[2])
    if argv[1] == 'layering':
        found = check_layering(root)
    elif argv[1] == 'rawcalls':
        found = check_raw_calls(root)
    else:
        found = check_planted_classes() + check_class_sizes(root)
    for line in found:
        print(line)
    print('%s: %d breach(es)' % (argv[1], len(found)))
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
