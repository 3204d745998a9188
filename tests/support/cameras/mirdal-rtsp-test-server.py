#!/usr/bin/python3
# Serves a Matroska file (H.264 or H.265) as an RTSP camera on 127.0.0.1 with GStreamer's RTSP
# server, for the camera tests and benchmarks. Prints "port N" once it listens; ends on SIGTERM.
# Every client gets its own pass through the file, in real time; the stream ends with the file.
import argparse
import signal
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

parser = argparse.ArgumentParser()
parser.add_argument("file")
parser.add_argument("--codec", choices=["h264", "h265"], default="h264")
parser.add_argument("--port", type=int, default=0)
parser.add_argument("--path", default="/cam")
parser.add_argument("--transport", choices=["any", "tcp", "udp"], default="any")
parser.add_argument("--auth", choices=["none", "basic", "digest"], default="none")
parser.add_argument("--user", default="")
parser.add_argument("--password", default="")
# -1: parameter sets in front of every key frame; 0: only in the SDP.
parser.add_argument("--config-interval", type=int, default=-1)
args = parser.parse_args()

Gst.init(None)
payloader = "rtph264pay" if args.codec == "h264" else "rtph265pay"
launch = (
    f"( filesrc location=\"{args.file}\" ! matroskademux ! {args.codec}parse ! "
    f"{payloader} name=pay0 pt=96 config-interval={args.config_interval} )"
)

factory = GstRtspServer.RTSPMediaFactory()
factory.set_launch(launch)
factory.set_protocols(
    {
        "any": GstRtsp.RTSPLowerTrans.TCP | GstRtsp.RTSPLowerTrans.UDP,
        "tcp": GstRtsp.RTSPLowerTrans.TCP,
        "udp": GstRtsp.RTSPLowerTrans.UDP,
    }[args.transport]
)

server = GstRtspServer.RTSPServer()
server.set_address("127.0.0.1")
server.set_service(str(args.port))
if args.auth != "none":
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken.new()
    token.set_string("media.factory.role", "user")
    if args.auth == "basic":
        auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
    else:
        auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        auth.add_digest(args.user, args.password, token)
    server.set_auth(auth)
    role = Gst.Structure.from_string(
        "user, media.factory.access=(boolean)true, media.factory.construct=(boolean)true"
    )[0]
    factory.add_role_from_structure(role)
server.get_mount_points().add_factory(args.path, factory)

loop = GLib.MainLoop()
if server.attach(None) == 0:
    sys.exit("cannot listen on 127.0.0.1:%d" % args.port)
print("port %d" % server.get_bound_port(), flush=True)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, loop.quit)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGINT, loop.quit)
loop.run()
