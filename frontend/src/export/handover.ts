// Hands a file to the native side from a worker: save_binary_file's arguments posted to the ipc
// scheme part by part, so that no thread holds or sends them whole. The native side makes the
// call when the last part is in.
import { errorText } from '../api/bridge';
import { CALL_ADDRESS, postCall } from '../api/posted';
import { PART_BYTES, saveFileBodyLength, saveFileParts } from './callBody';

/** Names the parts of one call; only the worker that sends them knows it. */
function callId(): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
}

/**
 * Writes `bytes` at `path`, or throws the refusal's text. `sending` hears each part's number
 * before it goes: once the last has gone, the file is written whatever the page does.
 */
export async function postSaveFile(
  path: string,
  bytes: Uint8Array,
  partBytes = PART_BYTES,
  sending: (part: number, of: number) => void = () => undefined,
): Promise<void> {
  const length = saveFileBodyLength(path, bytes);
  const part = Math.min(partBytes, length);
  const of = Math.ceil(length / part);
  const call = callId();
  let k = 0;
  try {
    for (const body of saveFileParts(path, bytes, part)) {
      k++;
      sending(k, of);
      const reply = await postCall(`${CALL_ADDRESS}save_binary_file?call=${call}&part=${k}&of=${of}`, body);
      if (!reply.ok) throw { refused: errorText(reply.error) };
      if (k < of && reply.received !== k) throw `part ${k} of ${of} was not taken`;
    }
  } catch (err) {
    if (err && typeof err === 'object' && 'refused' in err) throw (err as { refused: string }).refused;
    throw `the file could not be handed over: ${errorText(err)}`;
  }
  if (k !== of) throw `the file could not be handed over: ${k} of ${of} parts were made`;
}
