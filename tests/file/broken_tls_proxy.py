"""A database server's stand-in on 127.0.0.1 that offers TLS and breaks off the handshake.

Usage: broken_tls_proxy.py UPSTREAM_PORT LOG. Prints the port it listens on. Each client gets the
greeting of the MariaDB server on UPSTREAM_PORT with TLS offered in it, as someone on the path
would show a server that has TLS. A client that then asks for TLS gets a fatal handshake alert,
and "tls-request" is appended to LOG; a client that sends its login instead gets nothing, and
"login" is appended.
"""
import socket
import sys
import threading

CLIENT_SSL = 0x0800
ALERT = b"\x15\x03\x03\x00\x02\x02\x28"


def read_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            raise ConnectionError("closed")
        data += chunk
    return data


def read_packet(conn):
    header = read_exactly(conn, 4)
    return header, read_exactly(conn, int.from_bytes(header[:3], "little"))


def serve(client, upstream_port, log):
    try:
        with client, socket.create_connection(("127.0.0.1", upstream_port)) as upstream:
            header, greeting = read_packet(upstream)
            # Protocol version, server version up to its NUL, thread id, scramble, filler, then
            # the lower two bytes of the capabilities.
            at = greeting.index(b"\0", 1) + 1 + 4 + 8 + 1
            capabilities = int.from_bytes(greeting[at:at + 2], "little") | CLIENT_SSL
            greeting = greeting[:at] + capabilities.to_bytes(2, "little") + greeting[at + 2:]
            client.sendall(header + greeting)
            _, answer = read_packet(client)
            # A TLS request is the short form of the login packet: capabilities, packet size,
            # character set and filler, without a user name.
            asked_tls = len(answer) == 32
            with open(log, "a") as out:
                out.write("tls-request\n" if asked_tls else "login\n")
            if asked_tls:
                client.sendall(ALERT)
    except (ConnectionError, OSError, ValueError):
        pass


def main():
    upstream_port = int(sys.argv[1])
    log = sys.argv[2]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client, upstream_port, log), daemon=True).start()


main()
