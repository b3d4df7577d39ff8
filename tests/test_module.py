"""Module start-up: what importing _brenik gives, and NumPy loaded only on demand."""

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
