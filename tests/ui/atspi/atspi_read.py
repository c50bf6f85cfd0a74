#!/usr/bin/python3
"""Reads the launcher's window through the accessibility bus, as a screen
reader does. Commands (PID = the launcher's process id):

  tree PID            one line per node below the application, depth first:
                      depth <TAB> role <TAB> name <TAB> description <TAB>
                      states <TAB> actions <TAB> value; states and actions
                      are comma-separated, sorted; every node counts,
                      shown or not
  act PID ROLE NAME ACTION
                      runs the action on the first showing node with that
                      role and name; exit 1 when there is none
  flip PID COUNT      COUNT times: presses the rail's "Game settings" entry,
                      opens the first drop-down's list, then presses the
                      rail's "Updates" entry; exit 1 when a step finds nothing
  walk PID SECONDS    walks the whole tree in a loop with the event listeners
                      a screen reader registers; prints the rounds walked
"""
import sys
import time

import pyatspi
from gi.repository import GLib

# The states a control reports (what it is, not where pointer or focus are),
# and the roles that report them; texts and pictures report none.
REPORTED = {
    pyatspi.STATE_ENABLED: 'enabled', pyatspi.STATE_CHECKABLE: 'checkable',
    pyatspi.STATE_CHECKED: 'checked', pyatspi.STATE_EXPANDABLE: 'expandable',
    pyatspi.STATE_EXPANDED: 'expanded', pyatspi.STATE_SELECTED: 'selected',
}
CONTROLS = {'push button', 'check box', 'combo box', 'list item', 'page tab'}


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for _ in range(300):
        for app in desktop:
            if app is not None and app.get_process_id() == pid:
                return app
        time.sleep(0.1)
    sys.exit('the application is not on the accessibility bus')


def actions_of(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return sorted(action.getName(i) for i in range(action.nActions))


def value_of(node):
    """What a reader reads as the node's content: a value, or the text of an
    editable or read-only text; a plain label's text is its name."""
    try:
        return 'value:' + str(node.queryValue().currentValue)
    except NotImplementedError:
        pass
    if node.getRoleName() in ('text', 'combo box'):
        try:
            return node.queryText().getText(0, -1)
        except NotImplementedError:
            pass
    return ''


def nodes(node, depth=0):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield depth, child
        yield from nodes(child, depth + 1)


def clean(text):
    return (text or '').replace('\t', ' ').replace('\n', '\\n')


def tree(pid):
    for depth, node in nodes(application(pid)):
        role = node.getRoleName()
        states = node.getState()
        reported = sorted(name for state, name in REPORTED.items()
                          if role in CONTROLS and states.contains(state))
        print('\t'.join([str(depth), role, clean(node.name), clean(node.description),
                         ','.join(reported), ','.join(actions_of(node)), clean(value_of(node))]))


def find(app, role, name, limit=10.0):
    end = time.time() + limit
    while True:
        for _, node in nodes(app):
            if node.getRoleName() == role and (name is None or node.name == name):
                return node
        if time.time() > end:
            return None
        time.sleep(0.05)


def act(pid, role, name, action_name):
    """Runs the named action; exit 1 without such a node, 2 when the node does
    not offer the action (it is then asked for its first one regardless, as a
    careless client would)."""
    node = find(application(pid), role, name)
    if node is None:
        return 1
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == action_name:
            action.doAction(i)
            return 0
    try:
        action.doAction(0)
    except Exception:
        pass  # the toolkit may answer with an error: nothing was done either way
    return 2


def flip(pid, count):
    app = application(pid)
    for _ in range(count):
        for step in (('push button', 'Game settings', 'Press'), ('combo box', None, 'ShowMenu'),
                     ('push button', 'Updates', 'Press')):
            node = find(app, step[0], step[1])
            if node is None:
                print('not found:', step)
                return 1
            action = node.queryAction()
            names = [action.getName(i) for i in range(action.nActions)]
            if step[2] in names:
                action.doAction(names.index(step[2]))
            time.sleep(0.05)
    return 0


def walk(pid, seconds):
    def on_event(event):
        try:
            source = event.source
            if source is not None:
                source.name, source.getRoleName(), source.getState()
        except Exception:
            pass
    for kind in ('object:state-changed', 'object:children-changed', 'object:property-change',
                 'object:visible-data-changed', 'focus:', 'window:'):
        pyatspi.Registry.registerEventListener(on_event, kind)
    app = application(pid)
    context = GLib.MainContext.default()
    rounds = 0
    end = time.time() + seconds

    def touch(node, depth):
        if time.time() >= end:
            return  # a slow bus must not stretch a round past the walk's time
        try:
            node.name, node.description, node.getRoleName(), node.getState().getStates()
            actions_of(node)
            value_of(node)
            for i in range(node.childCount):
                child = node.getChildAtIndex(i)
                if child is not None and depth < 60:
                    touch(child, depth + 1)
        except Exception:
            pass  # a node that went away while it was read

    while time.time() < end:
        touch(app, 0)
        rounds += 1
        while context.pending():
            context.iteration(False)
    print('rounds', rounds)
    return 0


def main(argv):
    command, pid = argv[1], int(argv[2])
    if command == 'tree':
        tree(pid)
        return 0
    if command == 'act':
        return act(pid, argv[3], argv[4], argv[5])
    if command == 'flip':
        return flip(pid, int(argv[3]))
    if command == 'walk':
        return walk(pid, float(argv[3]))
    sys.exit('unknown command ' + command)


if __name__ == '__main__':
    sys.exit(main(sys.argv))
