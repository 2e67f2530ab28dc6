#!/usr/bin/env python3
"""What a real MQTT broker of the test's own hears of a finished `t1station line`, and that the line waits for no broker.

    mqtt_test.py BUILD [-v] [Test.name ...]"""
import contextlib
import json
import pathlib
import re
import signal
import socket
import sqlite3
import subprocess
import sys
import time
import unittest
import urllib.request

sys.dont_write_bytecode = True  # nothing is left beside the sources
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from at_work import PATIENCE, PLAN, LineTest  # noqa: E402

PREFIX = "boardtest/ICT-3"
ASKING = PLAN + 'confirm = { zh = "灯亮吗?", en = "Is the light on?" }\n'


def free_port():
    with socket.socket() as taken:
        taken.bind(("127.0.0.1", 0))
        return taken.getsockname()[1]


class MqttTest(LineTest):
    """Without a board each run ends in error at once, which is a verdict like any other."""

    def setUp(self):
        super().setUp()
        self.port = free_port()

    def broker(self, settings="allow_anonymous true"):
        """A broker that keeps nothing on a disk, once it listens."""
        file = self.write("broker.conf", f"listener {self.port} 127.0.0.1\nuser root\nlog_dest stderr\n{settings}\n")
        broker = self.start("/usr/sbin/mosquitto", "-c", file, stderr=subprocess.STDOUT)
        broker.line(r".* mosquitto version \S+ running")
        return broker

    def start_with(self, more="", scheme="mqtt", host="127.0.0.1", **fields):
        table = f'[mqtt]\nbroker = "{scheme}://{host}:{self.port}"\n{more}\n'
        return self.start_line(self.line_file(more=table, **fields))

    def start_other(self, more=""):
        """A second station like the first one, with records of its own."""
        like = (self.folder / "line.toml").read_text()
        return self.start_line(self.write("other.toml", like.replace("records.db", "other.db") + more))

    def subscriber(self, topic="#", *words):
        return self.start("mosquitto_sub", "-h", "127.0.0.1", "-p", self.port, "-t", f"{PREFIX}/{topic}",
                          "-F", "%r %t %p", *words)

    def hear(self, subscriber, topic, like=lambda said: True, retained=None):
        """The next message of that topic that is so."""
        while True:
            heard = subscriber.line(rf"([01]) {PREFIX}/{topic} (.*)$")
            said = json.loads(heard[2])
            if like(said) and retained in (None, heard[1] == "1"):
                return said

    def run_unit(self, line, unit):
        self.post(line, "api/scan", {"text": unit})
        self.await_slot(line, lambda slot: slot["state"] == "done" and slot["run"]["serial"] == unit)

    def run_units(self, line, *units):
        for unit in units:
            self.run_unit(line, unit)
            self.post(line, "api/slots/1/acknowledge", {})

    def await_mqtt(self, line, state):
        """Reads the stream of events until the broker is shown like that."""
        with urllib.request.urlopen(line.url + "api/events", timeout=PATIENCE) as events:
            for text in events:
                if text.startswith(b"data:") and f'"mqtt":{{"state":"{state}"}}'.encode() in text:
                    return
        raise AssertionError("the stream of events has ended")

    def events(self, records="records.db"):
        with contextlib.closing(sqlite3.connect(f"file:{self.folder}/{records}?mode=ro", uri=True)) as file:
            return file.execute("SELECT kind, detail ->> 'reason' FROM event WHERE kind LIKE 'mqtt%' "
                                "ORDER BY sequence").fetchall()

    def reasons(self, records="records.db"):
        return [reason for kind, reason in self.events(records) if kind == "mqtt_failed"]

    def await_failure(self, line):
        """The station shows that it waits before it has tried."""
        end = time.monotonic() + PATIENCE
        while not self.reasons():
            self.get(line, "api/line")
            self.assertLess(time.monotonic(), end, "it does not say why it waits")

    def test_a_subscriber_sees_each_slot_as_the_page_does_and_each_verdict_as_it_was_stored(self):
        self.broker()
        self.write("plan.toml", ASKING)
        heard = self.subscriber()
        line = self.start_with(board=self.board("normal", "--speed", "60"))
        self.assertEqual(self.hear(heard, "slots/1/state"), self.get(line, "api/line")["slots"][0])
        said = self.hear(heard, "state")
        self.assertEqual((said["online"], said["station"], said["records"], said["slots"]), (True, "ICT-3", "ok", ["1"]))
        for unit, answer, verdict in (("AB00000001", "yes", "passed"), ("AB00000002", "no", "failed")):
            self.post(line, "api/scan", {"text": unit, "operator": "Li"})
            slot = self.hear(heard, "slots/1/state", lambda slot: slot["run"] and slot["run"]["question"])
            self.assertEqual((slot["state"], slot["run"]["serial"]), ("testing", unit))
            self.assertEqual(slot["run"]["question"]["zh"], "灯亮吗?")
            self.post(line, "api/slots/1/answer", {"answer": answer})
            told = {}
            while len(told) < 2:  # in whichever order
                words = heard.line(rf"[01] {PREFIX}/slots/1/(state|verdict) (.*)$")
                if words[1] == "verdict" or '"state":"done"' in words[2]:
                    told[words[1]] = json.loads(words[2])
            self.assertEqual(told["state"]["run"]["verdict"], verdict)
            stored = self.run_stored()
            self.assertEqual(told["verdict"], {
                "id": stored["id"], "serial": unit, "kind": "production", "plan": {"name": "short", "version": "1"},
                "verdict": verdict, "reason": stored["reason"], "retried": False, "started": stored["started"],
                "ended": stored["ended"], "seconds": stored["seconds"], "hash": stored["hash"]})
        self.assertEqual(self.get(line, "api/line")["mqtt"], {"state": "connected"})
        with urllib.request.urlopen(line.url + "metrics", timeout=PATIENCE) as figures:
            self.assertIn(b"\nboardtest_mqtt_connected 1\n", figures.read())
        self.post(line, "api/slots/1/acknowledge", {})
        self.post(line, "api/scan", {"text": "AB00000003"})
        self.hear(heard, "slots/1/state", lambda slot: slot["run"] and slot["run"]["question"])
        self.assertEqual(line.end(), 0)
        stopped = self.hear(heard, "slots/1/verdict")
        self.assertEqual((stopped["serial"], stopped["verdict"]), ("AB00000003", "stopped"), "the end of the line is one, too")
        self.assertEqual(self.events(), [])

    def test_who_subscribes_late_is_told_all_of_it_and_a_line_that_ended_is_off(self):
        self.broker()
        line = self.start_with(f'topic = "{PREFIX}"')
        live = self.subscriber("state")
        self.run_units(line, "AB00000001", "AB00000002")
        self.post(line, "api/scan", {"text": "AB00000003"})
        self.hear(self.subscriber("slots/1/verdict"), "slots/1/verdict", lambda run: run["serial"] == "AB00000003")
        late = self.subscriber("#", "-C", "3")  # and then it leaves
        self.assertEqual(self.hear(late, "slots/1/state", retained=True)["run"]["serial"], "AB00000003")
        self.assertEqual(self.hear(late, "slots/1/verdict", retained=True)["verdict"], "error")
        self.assertTrue(self.hear(late, "state", retained=True)["online"])
        self.assertEqual(line.end(), 0)
        self.assertEqual(self.hear(live, "state", lambda said: not said["online"]), {"online": False})
        after = self.subscriber()
        self.assertEqual(self.hear(after, "slots/1/verdict", retained=True)["serial"], "AB00000003")
        self.assertEqual(self.hear(after, "state", retained=True), {"online": False})

    def test_a_killed_station_is_seen_to_be_off_and_comes_back_with_its_last_verdict(self):
        broker = self.broker()
        heard = self.subscriber("state")
        line = self.start_with()
        self.hear(heard, "state", lambda said: said["online"])
        self.run_unit(line, "AB00000001")
        line.end(signal.SIGKILL)
        self.assertEqual(self.hear(heard, "state", lambda said: not said["online"]), {"online": False})
        broker.end(signal.SIGKILL)  # with all that it kept
        self.broker()
        self.start_with()
        self.assertEqual(self.hear(self.subscriber("slots/1/verdict"), "slots/1/verdict")["serial"], "AB00000001")

    def test_units_are_tested_before_there_is_a_broker_which_is_then_told_of_the_last(self):
        line = self.start_with()
        self.await_mqtt(line, "waiting")
        self.run_units(line, "AB00000001", "AB00000002", "AB00000003")
        self.broker()
        self.await_mqtt(line, "connected")
        heard = self.subscriber("slots/1/verdict")
        self.assertEqual(self.hear(heard, "slots/1/verdict")["serial"], "AB00000003")
        self.assertEqual(line.end(), 0)
        refused = f"127.0.0.1:{self.port}: Connection refused"
        self.assertEqual(self.events(), [("mqtt_failed", refused), ("mqtt_connected", None)], "one outage, not each try")

    def test_a_broker_that_is_killed_between_runs_holds_nothing_up_and_is_told_how_it_is_when_it_is_back(self):
        broker = self.broker()
        line = self.start_with()
        self.run_unit(line, "AB00000001")
        self.await_mqtt(line, "connected")
        broker.end(signal.SIGKILL)
        self.post(line, "api/slots/1/acknowledge", {})
        self.run_units(line, *(f"AB000001{number:02}" for number in range(20)))
        self.await_mqtt(line, "waiting")
        self.broker()
        heard = self.subscriber()
        self.assertEqual(self.hear(heard, "slots/1/verdict")["serial"], "AB00000119", "the last, and none before it")
        self.assertTrue(self.hear(self.subscriber("state"), "state")["online"], "also what is as it was")
        self.await_mqtt(line, "connected")
        self.run_unit(line, "AB00000200")
        self.assertEqual(self.hear(heard, "slots/1/verdict")["serial"], "AB00000200")
        self.assertEqual(line.end(), 0)
        self.assertEqual([kind for kind, _ in self.events()], ["mqtt_failed", "mqtt_connected"])

    def test_a_broker_that_hangs_is_said_to_and_holds_up_neither_units_nor_the_end(self):
        broker = self.broker()
        line = self.start_with()
        idle = self.start_other('topic = "idle"')
        for each in (line, idle):
            self.await_mqtt(each, "connected")
        broker.process.send_signal(signal.SIGSTOP)
        self.run_units(line, "AB00000001", "AB00000002")
        for each, records in ((line, "records.db"), (idle, "other.db")):
            self.await_mqtt(each, "waiting")
            self.assertEqual(self.reasons(records), [f"127.0.0.1:{self.port}: it has not answered for 10 seconds"])
        self.run_unit(line, "AB00000003")
        self.assertEqual((line.end(), idle.end()), (0, 0))

    def test_two_stations_with_one_topic_both_say_so(self):
        self.broker()
        one = self.start_with()
        self.await_mqtt(one, "connected")
        other = self.start_other()
        self.await_mqtt(one, "waiting")
        self.await_mqtt(other, "waiting")
        self.assertEqual((one.end(), other.end()), (0, 0))

    def test_an_address_that_swallows_what_is_sent_there_holds_up_neither_units_nor_the_end(self):
        with contextlib.ExitStack() as open_ones:
            full = open_ones.enter_context(socket.create_server(("127.0.0.1", self.port), backlog=0))
            for _ in range(4):  # more than wait to be accepted; the next one is not answered
                waiting = open_ones.enter_context(socket.socket())
                waiting.setblocking(False)
                waiting.connect_ex(full.getsockname())
            line = self.start_with()
            self.await_mqtt(line, "waiting")
            self.run_units(line, "AB00000001", "AB00000002")
            self.assertEqual(line.end(), 0)

    def test_whoever_hangs_up_in_the_middle_of_the_greeting_is_no_broker(self):
        for scheme in ("mqtt", "mqtts"):
            with self.subTest(scheme), socket.create_server(("127.0.0.1", self.port)) as server:
                line = self.start_with(scheme=scheme)
                for _ in range(2):  # tries
                    server.accept()[0].close()
                self.assertEqual(line.end(), 0)
                self.assertIn(f"127.0.0.1:{self.port}: ", self.reasons()[-1])

    def test_a_refused_login_is_said_and_the_right_password_is_taken_up_without_a_restart(self):
        passwords = self.write("passwords", "station:right\n")
        subprocess.run(["mosquitto_passwd", "-U", passwords], check=True, timeout=PATIENCE)
        self.broker(f"allow_anonymous false\npassword_file {passwords}")
        mine = self.write("mine", "wrong\n")
        mine.chmod(0o640)
        line = self.start_with('user = "station"\npassword_file = "mine"')
        self.await_mqtt(line, "waiting")
        self.run_unit(line, "AB00000001")
        mine.write_text("right\nwhat stands below is no part of it\n")
        self.await_mqtt(line, "connected")
        heard = self.subscriber("slots/1/verdict", "-u", "station", "-P", "right")
        self.assertEqual(self.hear(heard, "slots/1/verdict")["serial"], "AB00000001")
        self.assertEqual(line.end(), 0)
        self.assertEqual(len(self.reasons()), 1)
        self.assertRegex(self.reasons()[0], "not authori[sz]ed")

    def certificate(self, name, of=None, hosts="IP:127.0.0.1"):
        """A certificate and its key, signed by another one or by itself."""
        words = ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                 "-days", "2", "-subj", f"/CN={name}", "-keyout", f"{name}.key", "-out", f"{name}.pem"]
        words += ["-CA", f"{of}.pem", "-CAkey", f"{of}.key", "-addext", f"subjectAltName={hosts}"] if of else []
        subprocess.run(words, cwd=self.folder, check=True, timeout=PATIENCE, capture_output=True)

    def test_a_broker_whose_certificate_does_not_fit_is_told_nothing(self):
        self.certificate("plant")
        self.certificate("stranger")
        self.certificate("elsewhere", of="plant", hosts="DNS:elsewhere.example")
        self.certificate("broker", of="plant")
        self.certificate("station", of="plant")
        own = 'certificate = "station.pem"\nkey = "station.key"'
        for of_broker, ca, reason in (("broker", "stranger", "certificate verify failed"),
                                      ("elsewhere", "plant", "certificate verify failed|host ?name")):
            with self.subTest(of_broker):
                broker = self.broker(self.encrypted(of_broker))
                line = self.start_with(f'ca = "{ca}.pem"\n{own}', scheme="mqtts")
                self.await_failure(line)
                self.assertEqual(line.end(), 0)
                self.assertRegex(self.reasons()[-1], reason)
                (self.folder / "records.db").unlink()
                broker.end()
        self.broker(self.encrypted("broker"))
        line = self.start_with('ca = "plant.pem"', scheme="mqtts")
        self.await_mqtt(line, "waiting")  # the broker wants to see a certificate, too
        line.end()
        line = self.start_with(f'ca = "plant.pem"\n{own}', scheme="mqtts")
        self.await_mqtt(line, "connected")
        self.run_unit(line, "AB00000001")
        words = [word for name in ("cafile plant.pem", "cert station.pem", "key station.key")
                 for word in (f"--{name.split()[0]}", self.folder / name.split()[1])]
        heard = self.subscriber("slots/1/verdict", *words)
        self.assertEqual(self.hear(heard, "slots/1/verdict")["serial"], "AB00000001")
        self.assertEqual(line.end(), 0)

    def encrypted(self, certificate):
        return (f"allow_anonymous true\ncafile {self.folder}/plant.pem\ncertfile {self.folder}/{certificate}.pem\n"
                f"keyfile {self.folder}/{certificate}.key\nrequire_certificate true")

    def mistakes(self, table):
        """Line, column and message of each mistake in an [mqtt], whose own lines count from 1."""
        file = self.line_file(more=f"[mqtt]\n{table}")
        status, words = self.refused("check", file)
        self.assertEqual(status, 4)
        above = file.read_text().splitlines().index("[mqtt]") + 1
        found = [re.fullmatch(rf"{re.escape(str(file))}:(\d+):(\d+): (.*)", text) for text in words.splitlines()]
        return [(int(match[1]) - above, int(match[2]), match[3]) for match in found]

    def test_a_bad_table_is_said_with_its_places_and_without_its_password(self):
        address = '"broker" is mqtt://HOST, mqtts://HOST, or one of them with :PORT'
        for bad in ("broker.plant", "http://broker", "mqtt://", "mqtt://a:b:1", "mqtt://a:0", "mqtt://a:65536",
                    "mqtt://a/b", "mqtts://[::1", "mqtt://[::1]1"):
            self.assertEqual(self.mistakes(f'broker = "{bad}"\n'), [(1, 10, address)], bad)
        found = self.mistakes('broker = "mqtt://line:geheim@broker"\n')
        self.assertEqual(found[0][:2], (1, 10))
        self.assertRegex(found[0][2], '^a password in the address would be seen: .*"password_file"')
        self.assertNotIn("geheim", str(found))
        for bad in ("a/#", "a/+/b", "/a", "a/", "a//b", "$SYS/a", "a" * 201):
            self.assertEqual([place[:2] for place in self.mistakes(f'broker = "mqtt://a"\ntopic = "{bad}"\n')], [(2, 9)], bad)
        nameless = self.line_file(more='[mqtt]\nbroker = "mqtt://a"\n')
        nameless.write_text(nameless.read_text().replace("ICT-3", "ICT#3"))
        self.assertIn("the station's name makes no topic of it", self.refused("check", nameless)[1])
        self.assertEqual(self.mistakes('topic = "a"\nca = "ca.pem"\ncertificate = "c.pem"\nqos = 2\nretain = false\n')[0][2],
                         '"broker" is missing')
        self.assertEqual(sorted(place[:2] for place in self.mistakes(
            'broker = "mqtt://a"\nca = "ca.pem"\npassword_file = "p"\ncertificate = "c.pem"\nqos = 2\n')),
            [(2, 6), (2, 6), (3, 17), (3, 17), (4, 15), (4, 15), (5, 1)])

    def test_files_that_are_of_no_use_are_said_where_they_are_named(self):
        self.certificate("plant")
        self.certificate("stranger")
        self.write("open", "geheim\n").chmod(0o644)
        self.write("empty", "\n").chmod(0o600)
        table = 'broker = "mqtts://a"\nuser = "station"\npassword_file = "{}"\nca = "{}"\ncertificate = "{}"\nkey = "{}"\n'
        found = self.mistakes(table.format("open", "none.pem", "plant.pem", "stranger.key"))
        self.assertEqual([place[:2] for place in found], [(3, 17), (4, 6), (6, 7)])
        for (_, _, text), part in zip(found, ("may be read by everybody", "none.pem cannot be used: No such file",
                                              "stranger.key cannot be used: key values mismatch")):
            self.assertIn(part, text)
        found = self.mistakes(table.format("empty", "plant.key", "open", "plant.key"))
        self.assertEqual([place[:2] for place in found], [(3, 17), (4, 6), (5, 15)])
        self.assertNotIn("geheim", str(found))
        status, words = self.refused(self.folder / "line.toml")
        self.assertEqual((status, len(words.splitlines())), (4, 3), "nor is anything served")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
