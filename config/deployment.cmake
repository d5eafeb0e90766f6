# Deployment values compiled into the desktop program. A deployment passes its own with
# -DOSTREL_UPDATE_HOST=... -DOSTREL_UPDATE_PUBKEY=... -DOSTREL_BACKEND_URL=...
# The public key is the base64 text of a minisign public-key file; these defaults belong
# to a development key whose private half is not kept.
set(OSTREL_UPDATE_HOST_DEFAULT "updates.quarvel.invalid")
set(OSTREL_UPDATE_PUBKEY_DEFAULT "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDAzRkU5RDY2RjNBOTRDNzcKUldSM1RLbnpacDMrQTVtUnorWC9ibGF5RGpzekJ4Sk1EVWZlc1Q0c3V1d2ljTkoraE85ZVVHYisK")
set(OSTREL_BACKEND_URL_DEFAULT "https://api.quarvel.invalid")
