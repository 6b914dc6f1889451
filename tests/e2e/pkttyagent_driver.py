#!/usr/bin/python3
"""Runs a command with a polkit text agent registered for it, answering each password
prompt through a pseudo-terminal with the text of a file, read when the prompt comes; an
empty answer dismisses the prompt (end of input, as Ctrl+D at the prompt).

usage: pkttyagent_driver.py PASSWORD_FILE PROMPT_LOG COMMAND...
"""
import os
import pty
import select
import sys
import time

PROMPT = b"Password:"
# Typing at once loses the input: the agent reads the terminal only a moment later.
ANSWER_DELAY_SECONDS = 0.5
# End of input on the terminal: the agent gives up the authentication.
DISMISS = b"\x04"


def main():
    password_file, prompt_log, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    go_read, go_write = os.pipe()
    child = os.fork()
    if child == 0:  # the subject: waits until the agent is registered for it
        os.close(go_write)
        os.read(go_read, 1)
        os.execvp(command[0], command)
    os.close(go_read)

    ready_read, ready_write = os.pipe()
    agent, terminal = pty.fork()
    if agent == 0:
        os.close(ready_read)
        os.set_inheritable(ready_write, True)
        os.execvp("pkttyagent", ["pkttyagent", "--process", str(child),
                                 "--notify-fd", str(ready_write)])
    os.close(ready_write)
    os.read(ready_read, 1)  # the agent is registered (or gone)
    os.write(go_write, b"go")
    os.close(go_write)

    seen = b""
    prompts = 0
    while True:
        pid, status = os.waitpid(child, os.WNOHANG)
        if pid:
            break
        readable, _, _ = select.select([terminal], [], [], 0.2)
        if not readable:
            continue
        try:
            data = os.read(terminal, 4096)
        except OSError:  # the agent closed its terminal
            time.sleep(0.1)
            continue
        seen += data
        while PROMPT in seen:
            seen = seen.split(PROMPT, 1)[1]
            prompts += 1
            with open(prompt_log, "a") as log:
                log.write("prompt %d\n" % prompts)
            time.sleep(ANSWER_DELAY_SECONDS)
            with open(password_file, "rb") as answer:
                lines = answer.read().splitlines()
            os.write(terminal, lines[0] + b"\n" if lines and lines[0] else DISMISS)
    os.kill(agent, 15)
    os.waitpid(agent, 0)
    sys.exit(os.waitstatus_to_exitcode(status))


if __name__ == "__main__":
    main()
