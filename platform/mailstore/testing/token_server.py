#!/usr/bin/env python3
"""A local OAuth 2.0 token server for tests, answering as the providers' documentation shows.

Endpoints: POST /devicecode (RFC 8628), POST /token (device_code, authorization_code with PKCE,
refresh_token), GET /authorize (the browser's sign-in: redirects back with code and state),
POST /introspect (RFC 7662, for Dovecot's oauth2 passdb). For the test: POST /device (the user
approves or declines a user code), POST /control (settings and revocations), POST /state (counters
and every token issued, as JSON). Misbehaving on purpose: POST /hang never answers (counted as
"hung"), POST /refuse refuses with terminal control sequences in its words. Writes its port to the
file named on the command line.
"""
import base64
import hashlib
import json
import os
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlsplit

lock = threading.Lock()
config = {"access_lifetime": 3600, "rotate": True, "interval": 1, "device_expires_in": 600,
          "slow_down": 0, "expire_device": False, "user": "user", "offer_refresh": True}
devices = {}        # device_code -> {"user_code", "state": pending|approved|denied, "user", "scope"}
codes = {}          # authorization code -> {"challenge", "redirect_uri", "client_id", "user", "scope"}
refresh_tokens = {} # token -> {"user", "scope", "active"}
access_tokens = {}  # token -> {"user", "expires", "active"}
stats = {"hung": 0, "refreshes": 0, "device_polls": 0, "poll_times": [], "introspections": 0,
         "issued_access": [], "issued_refresh": []}


def new_tokens(user, scope, with_refresh=True):
    access = "at-" + secrets.token_urlsafe(24)
    access_tokens[access] = {"user": user, "expires": time.time() + config["access_lifetime"], "active": True}
    stats["issued_access"].append(access)
    answer = {"token_type": "Bearer", "scope": scope, "expires_in": config["access_lifetime"],
              "ext_expires_in": config["access_lifetime"], "access_token": access}
    if with_refresh and config["offer_refresh"]:
        refresh = "rt-" + secrets.token_urlsafe(24)
        refresh_tokens[refresh] = {"user": user, "scope": scope, "active": True}
        stats["issued_refresh"].append(refresh)
        answer["refresh_token"] = refresh
    return answer


def error(code, description):
    return 400, {"error": code, "error_description": description}


def token(form):
    grant = form.get("grant_type", "")
    if not form.get("client_id"):
        return error("invalid_client", "client_id is missing")
    if grant == "urn:ietf:params:oauth:grant-type:device_code":
        stats["device_polls"] += 1
        stats["poll_times"].append(time.time())
        device = devices.get(form.get("device_code", ""))
        if device is None:
            return error("bad_verification_code", "unknown device code")
        if config["expire_device"]:
            return error("expired_token", "The device code has expired.")
        if config["slow_down"] > 0:
            config["slow_down"] -= 1
            return error("slow_down", "Polling too often.")
        if device["state"] == "denied":
            return error("authorization_declined", "The user declined the sign-in.")
        if device["state"] == "pending":
            return error("authorization_pending", "The user has not yet approved the sign-in.")
        del devices[form["device_code"]]
        return 200, new_tokens(device["user"], device["scope"])
    if grant == "authorization_code":
        code = codes.pop(form.get("code", ""), None)
        if code is None or code["redirect_uri"] != form.get("redirect_uri") or code["client_id"] != form["client_id"]:
            return error("invalid_grant", "Bad authorization code or redirect_uri.")
        digest = hashlib.sha256(form.get("code_verifier", "").encode()).digest()
        if base64.urlsafe_b64encode(digest).rstrip(b"=").decode() != code["challenge"]:
            return error("invalid_grant", "The code_verifier does not match the code_challenge.")
        return 200, new_tokens(code["user"], code["scope"])
    if grant == "refresh_token":
        stats["refreshes"] += 1
        held = refresh_tokens.get(form.get("refresh_token", ""))
        if held is None or not held["active"]:
            return error("invalid_grant", "Token has been expired or revoked.")
        if not config["rotate"]:
            return 200, new_tokens(held["user"], held["scope"], with_refresh=False)
        held["active"] = False  # rotation: the old one is void once the new one is issued
        return 200, new_tokens(held["user"], held["scope"])
    return error("unsupported_grant_type", "grant_type " + grant)


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=()):
        data = json.dumps(body).encode()
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def form(self):
        length = int(self.headers.get("Content-Length", "0"))
        return {k: v[0] for k, v in parse_qs(self.rfile.read(length).decode(), keep_blank_values=True).items()}

    def do_GET(self):
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        if url.path != "/authorize":
            return self.reply(404, {"error": "not_found"})
        if query.get("response_type") != "code" or query.get("code_challenge_method") != "S256" \
                or not query.get("code_challenge") or not query.get("redirect_uri", "").startswith("http://127.0.0.1:"):
            return self.reply(400, {"error": "invalid_request"})
        with lock:
            code = "ac-" + secrets.token_urlsafe(16)
            codes[code] = {"challenge": query["code_challenge"], "redirect_uri": query["redirect_uri"],
                           "client_id": query.get("client_id"), "user": config["user"], "scope": query.get("scope", "")}
        back = query["redirect_uri"] + "?" + urlencode({"code": code, "state": query.get("state", "")})
        self.send_response(302)
        self.send_header("Location", back)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        form = self.form()
        if self.path == "/hang":
            with lock:
                stats["hung"] += 1
            time.sleep(3600)
            return
        if self.path == "/refuse":
            return self.reply(400, {"error": "invalid_request",
                                    "error_description": "\x1b]0;owned-title\x07\x1b[2J"})
        with lock:
            if self.path == "/devicecode":
                device_code = "dc-" + secrets.token_urlsafe(16)
                user_code = secrets.token_hex(4).upper()
                devices[device_code] = {"user_code": user_code, "state": "pending", "user": config["user"],
                                        "scope": form.get("scope", "")}
                base = "http://%s:%d" % self.server.server_address
                return self.reply(200, {"device_code": device_code, "user_code": user_code,
                                        "verification_uri": base + "/device",
                                        "expires_in": config["device_expires_in"], "interval": config["interval"],
                                        "message": "To sign in, use a web browser to open the page %s/device "
                                                   "and enter the code %s to authenticate." % (base, user_code)})
            if self.path == "/token":
                status, body = token(form)
                return self.reply(status, body, [("Cache-Control", "no-store")])
            if self.path == "/introspect":
                stats["introspections"] += 1
                held = access_tokens.get(form.get("token", ""))
                if held is None or not held["active"] or held["expires"] < time.time():
                    return self.reply(200, {"active": False})
                return self.reply(200, {"active": True, "username": held["user"], "scope": "mail"})
            if self.path == "/device":
                for device in devices.values():
                    if device["user_code"] == form.get("user_code"):
                        device["state"] = "denied" if form.get("action") == "deny" else "approved"
                        device["user"] = form.get("user", device["user"])
                        return self.reply(200, {})
                return self.reply(404, {"error": "unknown user code"})
            if self.path == "/control":
                for key, value in form.items():
                    if key == "revoke_refresh":
                        for held in refresh_tokens.values():
                            held["active"] = False
                    elif key == "invalidate_access":
                        for held in access_tokens.values():
                            held["active"] = False
                    elif isinstance(config.get(key), bool):
                        config[key] = value == "true"
                    elif isinstance(config.get(key), int):
                        config[key] = int(value)
                    else:
                        config[key] = value
                return self.reply(200, config)
            if self.path == "/state":
                return self.reply(200, stats)
        self.reply(404, {"error": "not_found"})


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    with open(sys.argv[1] + ".tmp", "w") as port_file:
        port_file.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
