// Test kit: the messages a form's rules give for some values, as the form library's validator
// (the same one Element Plus runs) reports them, first failure of each field only.
import Schema from 'async-validator'

export async function ruleMessages(rules: object, values: object, firstOfEachField = false): Promise<string[]> {
  try {
    await new Schema(rules as never).validate(values, firstOfEachField ? { firstFields: true } : {})
    return []
  } catch (failure) {
    return ((failure as { errors: Array<{ message: string }> }).errors ?? []).map((e) => e.message)
  }
}
