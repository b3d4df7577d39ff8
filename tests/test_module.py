"""Module start-up: what importing _brenik gives, and NumPy loaded only on demand."""

import re
import subprocess
import sys
import textwrap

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


def test_start_up_per_interpreter():
    """A re-import in the same interpreter gives the same module; another interpreter is
    refused: by the module's own start-up where the host runs it (a sub-interpreter that
    shares the main one's settings), by the host itself in an isolated one."""
    result = run_python("""
        import sys
        import _brenik
        first = _brenik
        del sys.modules["_brenik"]
        import _brenik
        print("same module", _brenik is first and _brenik.Env is first.Env, flush=True)
        try:
            import _interpreters as interpreters  # 3.13
            configs = [("shared", ("legacy",), {}), ("isolated", ("isolated",), {})]
        except ImportError:
            import _xxsubinterpreters as interpreters  # 3.11, 3.12
            configs = [("shared", (), {"isolated": False}), ("isolated", (), {})]
        code = '''if 1:
            try:
                import _brenik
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
        import _brenik
        print("still usable", _brenik is first and _brenik.Env().phase() == 0, flush=True)
    """)
    lines = result.stdout.splitlines()
    assert lines[0] == "same module True", result.stderr
    assert lines[1] == "shared ImportError: _brenik does not yet support sub-interpreters", result.stderr
    assert re.fullmatch(r"isolated ImportError: .*does not (yet )?support.* sub-?interpreters", lines[2]), result.stderr
    assert lines[3:] == ["still usable True"], result.stderr
