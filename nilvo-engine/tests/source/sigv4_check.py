"""The one check of an AWS Signature V4 request that the loopback fakes make:
the signature is recomputed with botocore's SigV4Auth over the headers the
request says it signed."""

from __future__ import annotations

from botocore.auth import SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials


def sigv4_signed(handler, data: bytes, *, service: str, secret: str, access: str | None = None) -> bool:
    """Whether the request `handler` holds (its body `data`) is signed for
    `service` with `secret` (and by the key `access`, when given)."""
    authorization = handler.headers.get("authorization", "")
    try:
        credential = authorization.split("Credential=")[1].split(",")[0]
        names = authorization.split("SignedHeaders=")[1].split(",")[0].split(";")
        key, _, region, signed_service, _ = credential.split("/")
    except (IndexError, ValueError):
        return False
    if signed_service != service or (access is not None and key != access):
        return False
    headers = {name: handler.headers.get(name, "") for name in names if name != "host"}
    request = AWSRequest(method=handler.command, url=f"http://{handler.headers.get('host')}{handler.path}",
                         data=data, headers=headers)
    request.context["timestamp"] = handler.headers.get("x-amz-date", "")
    auth = SigV4Auth(Credentials(key, secret, handler.headers.get("x-amz-security-token")), service, region)
    canonical = auth.canonical_request(request)
    return authorization.endswith("Signature=" + auth.signature(auth.string_to_sign(request, canonical), request))
