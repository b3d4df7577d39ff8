"""Module start-up: what importing _brenik gives, and NumPy loaded only on demand."""

import re
import subprocess
import sys
import textwrap

import pytest

import _brenik


def run_python(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True)


def test_module_exports_only_env():
    assert _brenik.__all__ == ["Env"]
    assert _brenik.__doc__ == ""
    assert [n for n in dir(_brenik) if not n.startswith("__")] == ["Env"]
    assert _brenik.Env.__doc__ == "Single environment wrapping a Belote Contrée deal."
    assert _brenik.Env.__text_signature__ == "()"


def test_help_texts_give_text_signatures():
    Env = _brenik.Env
    assert Env.step.__text_signature__ == "($self, action)"
    assert Env.step.__doc__ == "Take an action. Returns (observation, reward, done, legal_actions)."
    assert Env.deal_with_hands.__text_signature__ == "(dealer, hands)"
    assert Env.reset.__text_signature__ == "($self)"


def test_imports_and_plays_without_numpy():
    result = run_python("""
        import sys
        sys.modules["numpy"] = None  # any import of NumPy fails
        import _brenik
        env = _brenik.Env()
        env.reset()
        env.step(0)
        try:
            env.get_state_bytes()
        except BaseException as e:
            print(type(e).__name__, isinstance(e, Exception), str(e).startswith("Failed to access NumPy array API capsule"))
    """)
    assert result.stdout.strip() == "InternalError False True", result.stderr


# Child-process code: import_in_sub_interpreters() imports _brenik in a sub-interpreter
# that shares the main one's settings, then in an isolated one, and prints what each got.
SUB_INTERPRETERS = """
try:
    import _interpreters as interpreters  # 3.13
    configs = [("shared", ("legacy",), {}), ("isolated", ("isolated",), {})]
except ImportError:
    try:
        import _xxsubinterpreters as interpreters  # 3.11, 3.12
    except ImportError:
        print("no sub-interpreters")
        raise SystemExit
    configs = [("shared", (), {"isolated": False}), ("isolated", (), {})]

def import_in_sub_interpreters():
    code = '''if 1:
        try:
            import _brenik
            _brenik.Env()
            print(NAME, "imported", flush=True)
        except ImportError as e:
            print(NAME, "ImportError:", e, flush=True)
    '''
    for name, args, kwargs in configs:
        interp = interpreters.create(*args, **kwargs)
        try:
            interpreters.run_string(interp, code.replace("NAME", repr(name)))
        finally:
            interpreters.destroy(interp)
"""


def run_with_sub_interpreters(code):
    """The lines that `code` printed after SUB_INTERPRETERS; skips where this Python has
    no sub-interpreters."""
    result = run_python(SUB_INTERPRETERS + textwrap.dedent(code))
    lines = result.stdout.splitlines()
    if lines == ["no sub-interpreters"]:
        pytest.skip("this Python has no sub-interpreter module")
    assert result.returncode == 0, result.stderr
    return lines


def assert_refused(lines):
    """A sub-interpreter is refused: by the module's own start-up where the host runs it
    (one that shares the main interpreter's settings), by the host itself in an isolated one."""
    assert lines[0] == "shared ImportError: _brenik does not yet support sub-interpreters"
    assert re.fullmatch(r"isolated ImportError: .*does not (yet )?support.* sub-?interpreters", lines[1])


def test_start_up_per_interpreter():
    """A re-import in the same interpreter gives the same module; another interpreter is
    refused, and the module stays usable in the main one."""
    lines = run_with_sub_interpreters("""
        import sys
        import _brenik
        first = _brenik
        del sys.modules["_brenik"]
        import _brenik
        print("same module", _brenik is first and _brenik.Env is first.Env, flush=True)
        import_in_sub_interpreters()
        import _brenik
        print("still usable", _brenik is first and _brenik.Env().phase() == 0, flush=True)
    """)
    assert lines[0] == "same module True"
    assert_refused(lines[1:3])
    assert lines[3:] == ["still usable True"]


def test_a_sub_interpreter_that_imports_first_leaves_the_module_to_the_main_one():
    lines = run_with_sub_interpreters("""
        import_in_sub_interpreters()
        import _brenik
        print("main", _brenik.Env().reset()[1] == list(range(41)), flush=True)
    """)
    assert_refused(lines[:2])
    assert lines[2:] == ["main True"]
